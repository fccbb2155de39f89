#pragma once

#include "PlayingPageBase.h"
#include "SmallDisplay.h"

#include <array>
#include <functional>
#include <memory>

/** The editor's main page as the editor builds it: the frame of `PlayingPageBase` with every
    control bound to its host parameter (the mapping table below), the page's buttons, the
    preset files and the intro.

    Bindings write through "setParameterNorm" / "setParameterInt" inside "beginParameterChange" /
    "endParameterChange" and follow their parameter through the "paramValueChanged<index>"
    handlers they register on the page's broadcast object; a handler only reads and shows, so a
    change from the plug-in never echoes back. Message thread only. */
class PlayingPage : public PlayingPageBase,
                    public SmallDisplay::Manager
{
public:
    PlayingPage (VorlakKeyboardState& keyboardState, ComponentAction& action);
    ~PlayingPage() override;

    /** How a control is bound. */
    enum class BindingKind
    {
        button,        ///< a switch: 1.0 or 0.0; on exactly while the parameter is at step 1
        knob,          ///< value and read-out; follows the value as it is
        slider,        ///< value and read-out; follows the value limited to 0..1
        mixerSlider,   ///< a string fader with the light beside it
        higherFrets,   ///< the switch between "auto" and "7" of "string ctrl"
        fretSlider,    ///< "fret position", only while the fret is not found automatically
        bendRange,     ///< two steppers and a number display
        wheels,        ///< pitch bend and modulation into the keyboard state (no parameter)
        lowString,     ///< the lowest-string number of "string ctrl"
    };

    /** One row of the mapping: the host parameter (-1 for none), how it is bound and the
        control (for the bend ranges the "plus" stepper, for the wheels the pitch wheel). */
    struct Binding
    {
        int parameter;
        BindingKind kind;
        juce::Component& (*control) (PlayingPage&);
    };

    /** Every binding of the page, in the order the page makes them. */
    static const std::array<Binding, 46> bindingTable;

    /** Makes every binding of `bindingTable`, in its order. */
    void _prepare_parameter_mapping();

    /** The intro: the logo fades in, the logo glows ramp up at once, the knobs and string
        faders light up one after another over half a second. */
    void poping() override;

    /** The per-user folder ("presets" lies in it); nothing is created. */
    static juce::File userDataFolder();

    /** The save and load buttons: a file chooser ("*.gvn") in the presets folder (the desktop
        when there is none), then the file. */
    void savePreset();
    void loadPreset();

    /** Writes the whole state to `file` ("saveToFile"); a failure is shown to the user. */
    bool savePresetTo (const juce::File& file);
    /** Loads a preset file chosen by the user: a file that is not a plain file of at most
        `maxPresetBytes`, that does not parse or that holds values the plug-in refuses changes
        nothing, and the user is told so. */
    bool loadPresetFrom (const juce::File& file);

    static constexpr juce::int64 maxPresetBytes = 16 * 1024 * 1024;

    /** The message shown after a failed save or load (null when none). */
    juce::AlertWindow* getPresetMessage() const noexcept { return presetMessage.getComponent(); }

    /** Until the settings and about pages exist the editor may hand them in here; by default
        the settings button springs back and the about button does nothing. */
    std::function<void (PlayingPage&)> m_openSettings;
    std::function<void (PlayingPage&)> m_openAbout;

private:
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::AlertWindow> presetMessage;

    void _init_button (BitmapSwitch& sw, int index);
    void _init_knob (BitmapKnob& knob, int index);
    void _init_silder (VorlakRangeSilder2& slider, int index);
    void _init_mixer_silder (VorlakRangeSilder& slider, VorlakMixerLevel& meter, int index);
    void _init_higher_frets();
    void _init_fret_slider();
    void _init_bend_range (int index);
    void _init_wheels();
    void _init_low_string();

    template <class Control>
    void bindWithReadOut (Control& control, int index);

    void onParameterChange (int index, std::function<void()> show);
    float requestOf (const juce::Identifier& method, int index);
    int stepOf (int index);
    bool autoFretOff();
    void showPresetMessage (const juce::String& title, const juce::String& text);
    std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title);
};
