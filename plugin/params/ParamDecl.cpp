/*
 * Turns declaration rows into plug-in parameters and can print the result as text. Each row's
 * label rule is expanded into a list of texts, cached for the process, and passed to the plug-in
 * call that fits the row's kind. Flags are set in a separate pass that finds parameters by index,
 * so it must follow the declaration and use the same row order. The listing reads the finished
 * parameter records, not the rows, and so shows what the declaration and flag passes left behind.
 */
#include "ParamDecl.h"

#include "AudioPlugin.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace gvn::params
{
juce::StringArray LabelSpec::texts() const
{
    juce::StringArray out;
    switch (rule)
    {
        case Rule::listed:
            out.addTokens (listed, "|", {});
            if (out.isEmpty())
                out.add ({});   // "" is one label, the empty text (a unitless continuous parameter)
            break;
        case Rule::threeDigits:
            // Both ends are included, here and in the other numeric rules; the default range of 0
            // to -1 yields no text.
            for (int k = first; k <= last; ++k)
                out.add (juce::String (k).paddedLeft ('0', 3));
            break;
        case Rule::ordinalTh:
            for (int k = first; k <= last; ++k)
                out.add (juce::String (k) + "th");
            break;
        case Rule::signedRange:
            // Negative numbers bring their own minus, so only the plus is added: -1 to 1 with zero
            // "0" gives "-1", "0", "+1".
            for (int k = first; k <= last; ++k)
                out.add (k == 0 ? juce::String (zero) : k > 0 ? "+" + juce::String (k) : juce::String (k));
            break;
        case Rule::integers:
            for (int k = first; k <= last; ++k)
                out.add (juce::String (k));
            break;
        case Rule::cabinetTypes:
            for (int k = 0; k < 510; ++k)
                out.add ("Type" + juce::String (k % 10));
            out.add ({});
            out.add ({});
            break;
    }
    return out;
}

namespace
{
/** The texts of a label rule, made once per process and handed out as copies: the copies share
    their strings (juce::String counts its users), so every parameter with the same labels, in
    every instance, holds one set of texts. Construction only (locks). */
juce::StringArray sharedTexts (const LabelSpec& labels)
{
    static std::mutex lock;
    static std::map<std::string, juce::StringArray> made;
    // The line breaks keep neighbouring numbers apart: without them, first 1 with last 23 and
    // first 12 with last 3 would share a key. Null label pointers count as empty text.
    const auto key = std::to_string ((int) labels.rule) + '\n' + std::to_string (labels.first) + '\n' + std::to_string (labels.last)
                     + '\n' + (labels.zero != nullptr ? labels.zero : "") + '\n' + (labels.listed != nullptr ? labels.listed : "");
    const std::lock_guard<std::mutex> held (lock);
    auto found = made.find (key);
    if (found == made.end())
        found = made.emplace (key, labels.texts()).first;
    // The returned copy is made while the lock is still held, so no other thread can be changing
    // the map meanwhile.
    return found->second;
}
} // namespace

int declareParameter (AudioPlugin& plugin, const ParamDecl& row, const juce::String& name)
{
    // The count before the addition is the index the new parameter will get, so it has to be read
    // first.
    const auto index = plugin.getNumParams();
    const auto texts = sharedTexts (row.labels);
    switch (row.kind)
    {
        case ParamKind::number:
            plugin.addParameter (name, texts, row.storeMode, row.hostVisible, row.defaultValue, row.controller, row.section);
            break;
        case ParamKind::toggle:
            // The row's store mode is not passed on for a toggle, and its default counts as on
            // from 0.5 upwards.
            plugin.addSwitchParameter (name, texts, row.hostVisible, row.defaultValue >= 0.5f, row.controller, row.section);
            break;
        case ParamKind::choice:
            plugin.addChoiceParameter (name, texts, row.storeMode, row.hostVisible, (int) row.defaultValue,
                                       row.controller, row.section);
            break;
    }
    return index;
}

int declareParameters (AudioPlugin& plugin, std::span<const ParamDecl> rows)
{
    // With no rows this is still the current count, although no parameter has that index yet.
    const auto first = plugin.getNumParams();
    for (const auto& row : rows)
        declareParameter (plugin, row, row.name);
    return first;
}

void applyParameterFlags (AudioPlugin& plugin, std::span<const ParamDecl> rows, int firstIndex)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto index = firstIndex + (int) i;
        auto& p = plugin.parameter (index);
        const auto flags = rows[i].flags;
        // Each flag is assigned both ways, so a bit missing from the row switches off what the
        // declaration had switched on.
        p.sendsEvents = (flags & timedEvents) != 0;
        p.reclaimController = (flags & stickyController) != 0;
        p.keepOnReset = (flags & keptOnReset) != 0;
        // A sticky row without a real controller slot keeps its flag but claims no slot.
        if (p.reclaimController && MIDI::isSlot (rows[i].controller))
            plugin.setControllerOwner (rows[i].controller, index);
    }
}

uint8_t flagsOf (const AudioPlugin& plugin, int index)
{
    const auto& p = plugin.parameter (index);
    return (uint8_t) ((p.sendsEvents ? timedEvents : 0) | (p.reclaimController ? stickyController : 0)
                      | (p.keepOnReset ? keptOnReset : 0));
}

juce::String describeParameters (const AudioPlugin& plugin, int firstIndex, int count)
{
    juce::String out;
    // Stops at the last parameter when count reaches beyond it, so a large count is allowed.
    for (int index = firstIndex; index < firstIndex + count && index < plugin.getNumParams(); ++index)
    {
        const auto& p = plugin.parameter (index);
        const auto n = p.numChoices();
        char defaultText[32];
        // Nine significant digits are enough to restore any float exactly, so two different
        // defaults never print alike.
        std::snprintf (defaultText, sizeof defaultText, "%.9g", (double) p.factoryValue);

        const auto flags = flagsOf (plugin, index);
        juce::StringArray flagNames;
        if (flags & timedEvents) flagNames.add ("timed");
        if (flags & stickyController) flagNames.add ("sticky");
        if (flags & keptOnReset) flagNames.add ("kept");

        // The kind is derived from the number of texts, so a choice with two steps is listed as
        // "toggle".
        const auto kind = n == 1 ? "number" : n == 2 ? "toggle" : "choice";
        const auto controller = p.factoryController == MIDI::none ? juce::String ("none") : juce::String (p.factoryController);

        // The last column calls the parameter's present text function, so for a synced rate it
        // depends on the switch and tempo at that moment.
        out << index << "\t" << (p.hostIndex >= 0 ? juce::String (p.hostIndex) : juce::String ("-")) << "\t"
            << p.name << "\t" << kind << "\t" << p.choices.joinIntoString ("|") << "\t" << defaultText << "\t"
            << controller << "\t" << p.storeMode << "\t" << p.section << "\t"
            << (flagNames.isEmpty() ? juce::String ("-") : flagNames.joinIntoString (",")) << "\t"
            << p.textFunction (ParamNormalizedValue { p.factoryValue, n }) << "\n";
    }
    return out;
}
} // namespace gvn::params
