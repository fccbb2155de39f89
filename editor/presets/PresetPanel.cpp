/*
 * Builds the column's widgets over one PresetPanelModel and wires them both ways. Button clicks
 * call the model's commands; a change in the model comes back through onStateChanged, which only
 * posts an asynchronous update that has the selector and the list show their state again. Named
 * methods on the panel let other objects reach the model. The prompt methods at the end pass
 * questions and notices on to EditorDialogs.
 */
#include "PresetPanel.h"

#include "EditorDialogs.h"
#include "PresetLibrary.h"

PresetPanel::PresetPanel (const juce::File& libraryRoot)
    : Component ("PresetPanel"),
      model (std::make_unique<PresetPanelModel> (*this, libraryRoot == juce::File() ? PresetLibrary::root() : libraryRoot))
{
    auto installed = PresetPrompts::getInstalled();
    model->setPrompts (installed != nullptr ? installed : std::make_shared<EditorPresetPrompts>());

    auto& m = *model;
    // Entry i must match buttonTexts[i]: entry 2 is deletePatch, under the text "delete patch".
    const std::array<std::function<void()>, 8> actions {
        [&m] { m.newPatch(); },          [&m] { m.newPreset(); },
        [&m] { m.deletePatch(); },       [&m] { m.deletePreset(); },
        [&m] { m.savePresetCommand(); }, [&m] { m.saveAsNewPreset(); },
        [&m] { m.openInExternal(); },    [&m] { m.emptyPreset(); } };
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i] = std::make_unique<PresetButton>();
        buttons[i]->label.setText (buttonTexts[i], juce::dontSendNotification);
        buttons[i]->m_triggerFun = actions[i];
        addAndMakeVisible (*buttons[i]);
    }
    selector = std::make_unique<PresetSelectButton> (m);
    addAndMakeVisible (*selector);
    list = std::make_unique<PresetScrollList> (m);
    addAndMakeVisible (*list);

    getRawFunctor ("PresetPanel::pathSelected") = [&m] (helper::DynamicMethodParamStack& s) { m.pathSelected (s.arg<juce::String> (0)); };
    getRawFunctor ("PresetPanel::presetActived") = [&m] (helper::DynamicMethodParamStack& s) { m.presetActivated (s.arg<int> (0)); };
    getRawFunctor ("getRackEffectPresetManager") = [&m] (helper::DynamicMethodParamStack& s)
    { s.result<RackEffectPresetManager*>() = &m; };

    // Several changes in one command collapse into one pending update.
    model->onStateChanged = [this] { triggerAsyncUpdate(); };
    setSize (177, 465);
}

PresetPanel::~PresetPanel()
{
    // Cut first, so that nothing the widgets do while going away can post an update; they go
    // before the model they refer to.
    model->onStateChanged = nullptr;
    cancelPendingUpdate();
    list.reset();
    selector.reset();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        it->reset();
}

void PresetPanel::rescanPresets()
{
    model->rescanPresets();
    showStateNow();
}

void PresetPanel::showStateNow()
{
    // Drops an update already posted, which would only repeat this one.
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void PresetPanel::handleAsyncUpdate()
{
    selector->showState();
    list->getList().showState();
}

void PresetPanel::resized()
{
    // Two columns, filled row by row: i = 5 gives x = 90 and y = 21 * 2 = 42.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (i % 2 == 0 ? 0 : 90, 21 * (int) (i / 2), 86, 17);
    selector->setBounds (0, 87, getWidth(), 24);
    list->setBounds (0, 116, getWidth(), 348);
}

//==============================================================================
void EditorPresetPrompts::ask (const juce::String& title, const juce::String& text, std::function<void (Answer)> onAnswer)
{
    EditorDialogs::ask (title, text, [cb = std::move (onAnswer)] (int answer)
    {
        cb (answer == EditorDialogs::yes ? yes : answer == EditorDialogs::no ? no : cancel);
    }, true);
}

void EditorPresetPrompts::tell (const juce::String& title, const juce::String& text)
{
    EditorDialogs::tell (title, text, true);
}
