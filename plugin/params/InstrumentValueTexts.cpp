/*
 * Turns normalised instrument parameter values into display texts, real values and side effects by
 * placing lambdas on the parameter records: textFunction makes the text, converter the real value,
 * and onChange passes the change to display state or to the pending settings writes. The lambdas
 * keep a copy of the links and, where they read other parameters, the plug-in's address, so
 * thresholds, sync switches and tempo are looked up at the moment of each call. The curves in
 * ValueTexts serve text and converter alike, which keeps the two in step. The parameters must
 * already be declared when the functions or flags are installed.
 */
#include "InstrumentValueTexts.h"

#include "AudioPlugin.h"
#include "InstrumentParams.h"
#include "NoteValues.h"
#include "SettingWrites.h"

#include <cmath>

namespace gvn::params
{
namespace
{
namespace P = InstrumentParam;

/** v limited to 0..1, NaN as 0: what the settings files and the display values take. */
float unit (float v) noexcept
{
    // NaN fails v > 0 and so ends in the last branch; a test that began with v < 0 would let it
    // through.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

juce::String decimals (double x, int places)
{
    return juce::String (x, places);
}

juce::String signedDb (double d)
{
    return (d >= 0.0 ? "+" : "") + decimals (d, 2) + " dB";
}

juce::String percentText (const ParamNormalizedValue& v)
{
    return decimals (100.0f * v.value, 1) + "%";
}

ParamValueUnion identity (const ParamValueUnion& v) { return v; }

bool isOn (const AudioPlugin& plugin, int index) noexcept
{
    return ParamConversion::choiceIndex (plugin.parameter (index).value.load(), 2) == 1;
}

// Covers only the null pointer; a stored tempo that is zero or not finite is replaced later,
// inside the note-value functions.
double tempoOf (const InstrumentLinks& links) noexcept
{
    return links.tempoBpm != nullptr ? links.tempoBpm->load() : fallbackTempo;
}

// Ends in an atomic store, so change functions may call it on the audio thread. The value is
// dropped when there is no settings object or while that object is disarmed.
void post (const InstrumentLinks& links, SettingFile file, float value) noexcept
{
    if (links.settings != nullptr)
        links.settings->post (file, value);
}

//==============================================================================
void installLevels (AudioPlugin& plugin, const InstrumentLinks& links)
{
    auto& master = plugin.parameter (P::masterVol);
    master.textFunction = [] (const ParamNormalizedValue& v)
    {
        const auto gain = 2.0f * v.value;
        // Written as a negated test so that NaN is caught along with 0, before the logarithm. v =
        // 0.5 is gain 1, "+0.00 dB"; v = 1 is gain 2, "+6.02 dB".
        if (! (gain > 0.0f))
            return juce::String ("-INF dB");
        const auto d = 20.0 * std::log10 ((double) gain);
        return d <= -100.0 ? juce::String ("-INF dB") : signedDb (d);
    };
    master.converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (2.0f * v.f); };

    for (int index = P::str1Vol; index <= P::str7Vol; ++index)
    {
        auto& p = plugin.parameter (index);
        p.textFunction = [] (const ParamNormalizedValue& v)
        {
            // The fader is linear in dB, from -12 at v = 0 to +3 at v = 1, with 0 dB near v = 0.8.
            // The converter below repeats this formula and then turns dB into gain, so both must
            // change together.
            const auto d = 15.0f * v.value - 12.0f;
            return d <= -100.0f ? juce::String ("-INF dB") : signedDb (d);
        };
        p.converter = [] (const ParamValueUnion& v)
        {
            const auto d = 15.0f * v.f - 12.0f;
            return ParamValueUnion::ofFloat (d <= -100.0f ? 0.0f : std::pow (10.0f, d / 20.0f));
        };
    }

    auto& start = plugin.parameter (P::sampleStart);
    start.textFunction = [] (const ParamNormalizedValue& v) { return decimals (30.0f * v.value, 1) + " ms"; };
    // The file receives the normalised position, not the milliseconds shown: v = 0.5 reads "15.0
    // ms" but posts 0.5. Capturing links by value copies its pointers, so the caller's struct need
    // not outlive this call.
    start.onChange = [links] (const ParamNormalizedValue& v) { post (links, SettingFile::sampleOffsetNorm, unit (v.value)); };

    // Only the change function is set here; the text for this parameter comes from
    // declarationText().
    plugin.parameter (P::legatoReleaseTime).onChange = [links] (const ParamNormalizedValue& v)
    {
        post (links, SettingFile::legatoNorm, unit (v.value));
    };

    auto* dropA = links.dropAIndicator;
    plugin.parameter (P::dropA).onChange = [dropA] (const ParamNormalizedValue& v)
    {
        if (dropA != nullptr)
            dropA->store (ParamConversion::choiceIndex (v.value, 2) == 1 ? 1 : 0);
    };
}

void installKnobs (AudioPlugin& plugin)
{
    for (auto index : { P::volKnob, P::toneKnob, P::modKnob, P::attackVol, P::pmMix, P::tension, P::resonance,
                        P::vibDepth, P::susKnob })
        plugin.parameter (index).textFunction = percentText;
    plugin.parameter (P::susKnob).converter = identity;
}

void installControllers (AudioPlugin& plugin, const InstrumentLinks& links)
{
    // The muting controller against the two thresholds: 2 below the muting threshold, 1 below the
    // picking-noise threshold, else 0.
    auto* owner = &plugin;
    plugin.parameter (P::mutingCc).converter = [owner] (const ParamValueUnion& v)
    {
        // With a muting step of 40 and a noise step of 80, controller values below 40 give 2, 40
        // to 79 give 1, and 80 upwards give 0. The muting test comes first, so 1 never occurs when
        // the muting step is at or above the noise step.
        const auto mutingStep = ParamConversion::choiceIndex (owner->parameter (P::mutingThreshold).value.load(), 128);
        const auto noiseStep = ParamConversion::choiceIndex (owner->parameter (P::pickingNoiseThreshold).value.load(), 128);
        return ParamValueUnion::ofInt (v.i < mutingStep ? 2 : v.i < noiseStep ? 1 : 0);
    };
    auto* muting = links.mutingDisplay;
    plugin.parameter (P::mutingCc).onChange = [muting] (const ParamNormalizedValue& v)
    {
        // The limit to 0..1 comes before the power because a negative base with a fractional
        // exponent gives NaN. A value of 0.5 is stored as about 0.62.
        if (muting != nullptr)
            muting->store (std::pow (unit (v.value), 0.7f));
    };

    // The vibrato controller as a factor from 1 (at rest) down to 0.4 (fully on); x is the
    // controller's position, its step over 127.
    plugin.parameter (P::vibCc).converter = [] (const ParamValueUnion& v)
    {
        // Step 64 gives x = 0.504 and a factor of about 0.63.
        const auto x = (float) juce::jlimit (0, 127, v.i) / 127.0f;
        return ParamValueUnion::ofFloat (std::pow (0.4f, x));
    };
}

void installSettings (AudioPlugin& plugin, const InstrumentLinks& links)
{
    auto& chord = plugin.parameter (P::chordDetectTime);
    chord.converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (ValueTexts::chordDetectMs (v.f)); };
    chord.textFunction = [] (const ParamNormalizedValue& v) { return decimals (ValueTexts::chordDetectMs (v.value), 1) + "ms"; };
    chord.onChange = [links] (const ParamNormalizedValue& v) { post (links, SettingFile::chordNorm, unit (v.value)); };

    auto& preload = plugin.parameter (P::sampleLoadTime);
    preload.converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (ValueTexts::preloadKb (v.f)); };
    preload.textFunction = [] (const ParamNormalizedValue& v) { return juce::String ((int) ValueTexts::preloadKb (v.value)) + "kB"; };
    // This file takes the converted size in kB, unlike the other three. preloadKb() already limits
    // its result, so unit() is not needed.
    preload.onChange = [links] (const ParamNormalizedValue& v) { post (links, SettingFile::preloadKb, ValueTexts::preloadKb (v.value)); };
}

void installRates (AudioPlugin& plugin, const InstrumentLinks& links)
{
    auto* owner = &plugin;

    // Strumming: g strokes per 6 ms unit; synced, 6 / g snaps to a note value at the tempo.
    auto& strum = plugin.parameter (P::strummingSpeed);
    strum.converter = [owner, links] (const ParamValueUnion& v)
    {
        // For v in 0..1, g lies between 1 and 200, so 6 / g stays between 0.03 and 6 and never
        // divides by zero.
        const auto g = ValueTexts::strummingSpeed (v.f);
        if (! isOn (*owner, P::strummingSync))
            return ParamValueUnion::ofFloat (g);
        const auto snapped = snapToNoteValue (6.0 / g, tempoOf (links));
        return ParamValueUnion::ofFloat ((float) (1.0 / (6.0 * snapped)));
    };
    strum.textFunction = [owner, links] (const ParamNormalizedValue& v)
    {
        const auto g = ValueTexts::strummingSpeed (v.value);
        // Quantises the same 6 / g as the converter, so the name belongs to the note value picked
        // there. At v = 0 and 120 bpm the rate is 6, which gives "1/16".
        if (isOn (*owner, P::strummingSync))
            return juce::String (noteValues[(size_t) quantiseNoteValue (6.0 / g, tempoOf (links))].name);
        return decimals (6.0f * g, 2) + "ms";
    };

    // Vibrato: f in Hz; synced, f snaps to a note value at the tempo. The real value is f back on
    // the 0..1 scale of the curve.
    auto& vib = plugin.parameter (P::vibSpeed);
    vib.converter = [owner, links] (const ParamValueUnion& v)
    {
        double f = ValueTexts::vibratoRate (v.f);
        if (isOn (*owner, P::vibSpeedSync))
            f = snapToNoteValue (f, tempoOf (links));
        // Undoes the offset and scale of vibratoRate() but not its power, so an unsynced v = 0.5
        // gives about 0.48. A snapped rate can leave 0..1: at 120 bpm, 9.4 Hz snaps to 12 Hz and
        // gives about 1.37.
        return ParamValueUnion::ofFloat ((float) ((f - 2.3666666) / 7.033333));
    };
    vib.textFunction = [owner, links] (const ParamNormalizedValue& v)
    {
        const auto f = ValueTexts::vibratoRate (v.value);
        if (isOn (*owner, P::vibSpeedSync))
            return juce::String (noteValues[(size_t) quantiseNoteValue (f, tempoOf (links))].name);
        return decimals (f, 2) + "Hz";
    };
}
} // namespace

//==============================================================================
namespace ValueTexts
{
ParamTextFunction declarationText (int index)
{
    switch (index)
    {
        case P::pitch:
            // The 25 steps are centred on step 12, which reads "0"; the ends read "-12" and "12".
            return [] (const ParamNormalizedValue& v) { return juce::String (ParamConversion::choiceIndex (v.value, 25) - 12); };
        case P::pmPressure:
            return percentText;
        case P::legatoDetectionTime:
            // The cast drops the fraction: v = 0.333 is 166.5 and reads "166ms".
            return [] (const ParamNormalizedValue& v) { return juce::String ((int) (v.value * 500.0f)) + "ms"; };
        case P::legatoReleaseTime:
            return [] (const ParamNormalizedValue& v) { return juce::String ((int) (v.value * 200.0f)) + "ms"; };
        default:
            return {};
    }
}

// The linear piece lifts the low end: v = 0.1 gives about 3.2, where the power alone would give
// about 1.16.
float strummingSpeed (float v) noexcept
{
    // The two pieces meet at 0.35: 0.35^3.1 = 0.038602103.
    const auto s = v <= 0.35f ? v / 0.35f * 0.038602103f : std::pow (v, 3.1f);
    return 199.0f * s + 1.0f;
}

float vibratoRate (float v) noexcept
{
    // The vibrato converter in installRates() uses the same scale and offset in reverse, so a
    // change here must be repeated there.
    return std::pow (v, 1.0594631f) * 7.033333f + 2.3666666f;
}

float chordDetectMs (float v) noexcept
{
    // v = 0.5 gives about 18.5 ms.
    return std::pow (v, 1.7f) * 59.97f + 0.03f;
}

float preloadKb (float v) noexcept
{
    auto kb = std::pow (v, 1.5f) * 285.0f + 15.0f;
    // The negated test also catches NaN, which the power yields for a negative v, and turns it
    // into the minimum. v = 0.5 passes through as 115.76 and is rounded to 116.
    if (! (kb >= 15.0f))
        kb = 15.0f;
    // To the nearest whole kB: the stored size read back through the parameter (a power computed
    // in single precision) lands a hair below a whole number, which must not show one less.
    return std::round (std::min (kb, 300.0f));
}
} // namespace ValueTexts

void installInstrumentFunctions (AudioPlugin& plugin, const InstrumentLinks& links)
{
    // jassert checks in debug builds only, so the caller has to guarantee the count.
    jassert (plugin.getNumParams() >= P::middleGroupEnd);
    installLevels (plugin, links);
    installKnobs (plugin);
    installControllers (plugin, links);
    installSettings (plugin, links);
    installRates (plugin, links);
}

void applyInstrumentFlags (AudioPlugin& plugin)
{
    jassert (plugin.getNumParams() >= P::middleGroupEnd);
    // Flags are matched to parameters by position: row i of a table goes to the start index plus
    // i, so table order must equal declaration order.
    applyParameterFlags (plugin, instrumentParamsFirst(), 0);
    applyParameterFlags (plugin, instrumentParamsMiddle(), P::pitch);
}
} // namespace gvn::params
