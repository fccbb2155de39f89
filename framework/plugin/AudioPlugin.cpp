/*
 * Builds and tears down a plug-in's parameter table and routes value writes, text conversion and
 * edit gestures through it. A record's index is its place in params, which owns it; hostParams and
 * hostAdapters run in parallel and are addressed by the separate hostIndex. setParameterValue
 * writes a value and then raises the counters and epoch through which others notice the change.
 * The table is filled during construction, and stopProcessing must come before anything is taken
 * down.
 */
#include "AudioPlugin.h"

#include "HostParameter.h"

//==============================================================================
AudioPlugin::AudioPlugin (const BusesProperties& buses)
    : juce::AudioProcessor (buses)
{
    BlockLock::Scoped lock (blockLock);
    // -1 marks a free slot, so slot 0 stays distinguishable from no parameter.
    for (auto& slot : controllerMap)
        slot.store (-1);
    controllerOwner.fill (-1);
    // The member starts at 0, which would read as a captured slot 0.
    learnState.store (learnIdle);
    registerNamedMethods();
    reclaimControllers();
}

AudioPlugin::~AudioPlugin()
{
    stopProcessing();

    while (! sectionCounters.empty())
        sectionCounters.pop_back();

    // The adapters stay with the audio processor base; they must not reach a deleted record.
    for (auto* adapter : hostAdapters)
        adapter->detach();

    // These lists only borrow the records, so they are emptied before the loop deletes them
    // through params.
    eventParams.clear();
    hostParams.clear();
    for (auto i = params.size(); i-- > 0;)
        delete params[i];
    params.clear();
}

void AudioPlugin::stopProcessing()
{
    // Taking the lock waits for a running block, and setting the flag under it means the next
    // holder sees it.
    BlockLock::Scoped lock (blockLock);
    processingStopped = true;
}

//==============================================================================
void AudioPlugin::addParameter (const juce::String& name, const juce::StringArray& choices, int storeMode,
                                bool hostVisible, float factoryValue, int factoryController, int section)
{
    // Grows the counters up to and including this section: section 3 on an empty table creates 0
    // to 3. Each atomic has its own allocation, so its address survives growth of the vector. A
    // negative section creates none.
    if (section >= 0)
        while ((int) sectionCounters.size() <= section)
            sectionCounters.push_back (std::make_unique<std::atomic<int32_t>> (0));

    auto record = std::make_unique<ParamRecord>();
    record->name = name;
    record->choices = choices;
    record->storeMode = storeMode;
    record->hostVisible = hostVisible;
    // Read before the push below, so it equals the position the record will get.
    record->index = (int32_t) params.size();
    record->hostIndex = hostVisible ? (int32_t) hostParams.size() : -1;
    record->factoryValue = factoryValue;
    record->value.store (factoryValue);
    record->defaultValue.store (factoryValue);
    record->factoryController = factoryController;
    record->controller.store (factoryController);
    record->sectionCounters = &sectionCounters;
    record->section = section;

    if (auto* counter = sectionCounter (section))
        counter->fetch_add (1);

    record->textFunction = ParamConversion::defaultTextFunction (choices);
    record->converter = [] (const ParamValueUnion& v) { return v; };
    // A do-nothing default lets setParameterValue call onChange without testing it first.
    record->onChange = [] (const ParamNormalizedValue&) {};

    // Room first, so that nothing below can fail half-way through the tables.
    const auto makeRoom = [] (auto& v) { if (v.size() == v.capacity()) v.reserve (std::max<size_t> (16, 2 * v.capacity())); };
    // A full table of 16 grows to 32, and an empty one starts at 16.
    makeRoom (params);
    if (hostVisible)
    {
        makeRoom (hostParams);
        makeRoom (hostAdapters);
        auto adapter = std::make_unique<HostParameter> (*this, *record);
        juce::AudioProcessor::addParameter (adapter.get());  // the audio processor owns it now
        hostAdapters.push_back (adapter.release());
        hostParams.push_back (record.get());
    }
    auto* raw = record.release();
    params.push_back (raw);

    // A controller that is not a slot (such as none) maps nothing: start from none and assign.
    raw->controller.store (MIDI::none);
    // Comes after the push, because the index names this record only once it is in params.
    assignController (MIDI::isSlot (factoryController) ? factoryController : (int) MIDI::none, raw->index, true);
}

void AudioPlugin::addChoiceParameter (const juce::String& name, const juce::StringArray& choices, int storeMode,
                                      bool hostVisible, int factoryChoice, int factoryController, int section)
{
    addParameter (name, choices, storeMode, hostVisible,
                  ParamConversion::valueOfChoice (factoryChoice, choices.size()), factoryController, section);
}

void AudioPlugin::addSwitchParameter (const juce::String& name, const juce::StringArray& choices, bool hostVisible,
                                      bool factoryOn, int factoryController, int section)
{
    addParameter (name, choices, 1, hostVisible, factoryOn ? 1.0f : 0.0f, factoryController, section);
}

void AudioPlugin::setParameterValue (int index, bool notifyHost, bool notifyEditor, float value)
{
    auto& p = parameter (index);
    // Runs before the store, so the callback gets the new value as its argument while p.value
    // still holds the old one.
    p.onChange ({ value, p.numChoices() });
    p.value.exchange (value);

    // Raised after the store, so a reader that sees the new count also finds the new value.
    if (auto* counter = sectionCounter (p.section))
        counter->fetch_add (1);

    if (notifyHost && p.hostIndex >= 0 && (size_t) p.hostIndex < hostAdapters.size())
        hostAdapters[(size_t) p.hostIndex]->notifyHost (value);

    p.changeCount.fetch_add (1);

    // Release order pairs with an acquiring read of the epoch, making the value written above
    // visible there.
    if (notifyEditor)
        editorEpochs.values.fetch_add (1, std::memory_order_release);
}

ParamRecord* AudioPlugin::hostParameter (int hostIndex) const noexcept
{
    return juce::isPositiveAndBelow (hostIndex, (int) hostParams.size()) ? hostParams[(size_t) hostIndex] : nullptr;
}

int AudioPlugin::findParameter (const juce::String& name) const noexcept
{
    // With duplicate names the lowest index wins.
    for (auto* p : params)
        if (p->name == name)
            return p->index;
    return -1;
}

std::atomic<int32_t>* AudioPlugin::sectionCounter (int section) const noexcept
{
    // The unsigned cast turns -1 into a huge number, so one comparison rejects both negative and
    // too large sections.
    return (unsigned) section < (unsigned) sectionCounters.size() ? sectionCounters[(size_t) section].get() : nullptr;
}

//==============================================================================
double AudioPlugin::getValueForText (int hostIndex, const juce::String& text)
{
    auto* p = hostParameter (hostIndex);
    if (p == nullptr)
        return 0.0;

    const auto n = p->numChoices();
    // Text without a leading number parses as 0, and "1.5" is limited to 1.
    if (n == 1)
        return juce::jlimit (0.0, 1.0, text.getDoubleValue());

    for (int k = 0; k < n; ++k)
        if (p->choices[k] == text)
            return juce::jlimit (0.0, 1.0, (double) ParamConversion::valueOfChoice (k, n));

    return 0.0;
}

juce::String AudioPlugin::getTextForValue (int hostIndex, double value, int maximumLength)
{
    auto* p = hostParameter (hostIndex);
    if (p == nullptr)
        return {};

    const auto v = (float) juce::jlimit (0.0, 1.0, value);
    auto text = p->textFunction ({ v, p->numChoices() });
    // A negative maximumLength means no cut.
    return maximumLength >= 0 ? text.substring (0, maximumLength) : text;
}

//==============================================================================
void AudioPlugin::notifyGesture (int index, bool starting)
{
    // parameter() does no range check, so a bad index has to stop here.
    if (! juce::isPositiveAndBelow (index, getNumParams()))
        return;
    const auto h = parameter (index).hostIndex;
    if (h < 0 || (size_t) h >= hostAdapters.size())
        return;
    if (starting)
        hostAdapters[(size_t) h]->beginChangeGesture();
    else
        hostAdapters[(size_t) h]->endChangeGesture();
}

bool AudioPlugin::isSelected (const ParamRecord& p, int section) const noexcept
{
    // Section -1 takes in sections -1 and up, but leaves out a record whose section is -2 or
    // lower.
    if (section == -1)
        return p.section >= -1;
    // A request below -1 selects nothing, even when the record carries the same number: -2 against
    // -2 gives false.
    return section >= -1 && p.section == section;
}
