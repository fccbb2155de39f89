#pragma once

#include "ParamRecord.h"

#include <atomic>
#include <cstdint>

class AudioPlugin;

namespace gvn::params
{
class SettingWrites;

/** What the instrument's real-value and change functions reach besides the parameters. Every
    pointer may be null (that function then does nothing); what they point at must outlive the
    plug-in's parameters. All are read or written without locks, so the functions stay usable on
    the audio thread. */
struct InstrumentLinks
{
    const std::atomic<double>* tempoBpm = nullptr;   ///< the host tempo the process step shares (120 when null)
    std::atomic<int32_t>* dropAIndicator = nullptr;  ///< display state: 1 while "drop-A" is on, else 0
    std::atomic<float>* mutingDisplay = nullptr;     ///< display state: the muting controller, v^0.7
    SettingWrites* settings = nullptr;               ///< the one-value files of 42, 43, 48 and 759
};

/** The value texts, real values and curves of the instrument parameters. */
namespace ValueTexts
{
/** The text function that a parameter of 752 to 766 gets right after its declaration ("pitch",
    "P.M. pressure", "legato detection time", "legato release time"); empty for the others. */
ParamTextFunction declarationText (int index);

/** The strumming speed curve: 1 to 200 (v up to 0.35 linear, above it v^3.1, scaled by 199, plus 1). */
float strummingSpeed (float v) noexcept;

/** The vibrato rate curve in Hz: 2.3666666 to 9.4. */
float vibratoRate (float v) noexcept;

/** The chord-detection time in ms: 0.03 + 59.97 x v^1.7. */
float chordDetectMs (float v) noexcept;

/** The disk preload size in kB: 15 + 285 x v^1.5, limited to 15..300 and truncated. */
float preloadKb (float v) noexcept;
} // namespace ValueTexts

/** Installs the processor's texts, real values and change functions on the instrument's
    parameters 0 to 49 and 752 to 766 (the plug-in must hold at least 767 parameters). The texts of
    the synced rates read the tempo and the sync switches at each call. Construction only, after
    the factory reset: installing does not write any value. */
void installInstrumentFunctions (AudioPlugin& plugin, const InstrumentLinks& links);

/** Sets the flags of the instrument's parameters as the table gives them (timed events, the
    sticky "sustain pedal" with controller 64 held for it as a default, the four controller-value
    parameters kept on reset). Construction only, after the factory reset. */
void applyInstrumentFlags (AudioPlugin& plugin);
} // namespace gvn::params
