/*
 * Holds the instrument's own parameters as two constant tables and declares them in two runs, with
 * the first group of effect parameters between them. A parameter's index is the number of
 * parameters declared before it, so the row order here, the InstrumentParam enum and the moment of
 * each call must agree. The first run ends with a reset that brings values, user defaults and
 * controllers in from the table. The second declares its rows one by one, so that a row with its
 * own value text gets it before the next row exists.
 */
#include "InstrumentParams.h"

#include "AudioPlugin.h"
#include "InstrumentValueTexts.h"
#include "Object.h"

#include <array>

namespace gvn::params
{
namespace
{
// The kind decides how a row's default is read. A number row holds a normalised position from 0 to
// 1, while a toggle or choice row holds a label index counted from 0: "pickup" has 2, which is
// "bridge", and "master tune" has 99, which is -99 + 99 = 0 on its signed range.
constexpr auto number = ParamKind::number;
constexpr auto toggle = ParamKind::toggle;
constexpr auto choice = ParamKind::choice;
constexpr int32_t none = MIDI::none;
// Goes in the controller column in place of a controller number; "vib. cc" is the row that uses
// it.
constexpr int32_t aftertouch = MIDI::aftertouch;
// Flags are joined with |, and `untimed` is the empty set, written out so that a row without timed
// events is easy to spot. S appears on "sustain pedal" alone and K on the four cc rows, of which
// "picking cc" is the one without T.
constexpr uint8_t T = timedEvents, S = stickyController, K = keptOnReset, untimed = 0;

// A bar separates the labels in index order, so 0 is "off" and 1 is "on". Specs without a bar,
// such as the "%" below, give a number row its unit.
constexpr auto offOn = LabelSpec::of ("off|on");
constexpr auto percent = LabelSpec::of ("%");
constexpr auto ms = LabelSpec::of ("ms");
// The range starts at 0, so index and shown value are the same: the default 80 of
// "PickingNoiseThreshold" means 80.
constexpr auto steps128 = LabelSpec::threeDigits (0, 127);

// The normalised defaults of the two settings that live in one-value files:
// (14.97 / 59.97)^(1 / 1.7), 15 ms on the chord-detection curve, and (16 / 285)^(2 / 3), 31 kB on
// the preload curve. The preload default is the float nearest to that root: the next float below
// (0.14661668) reads 30.999998 on the curve, so it would show and store 30 kB.
constexpr float chordDetectDefault = 0.44204187f;
// The table stores the position on the curve, not kilobytes, so a change to the curve's exponent
// or range means working this number out again. As a check, 0.1466167 to the power 1.5 is about
// 0.05614, and 285 times that is 16.
constexpr float preloadDefault = 0.1466167f;

// clang-format off
constexpr std::array<ParamDecl, 50> firstRows {{
//    name                     kind    labels                                          default  controller  host   store section flags
    { "doubling",              toggle, offOn,                                          0,       20,         true,  1, 0,  T },
    { "vol knob",              number, LabelSpec::of ("dB"),                           1.0f,    11,         true,  1, 0,  T },
    { "pickup",                choice, LabelSpec::of ("neck|mix|bridge"),              2,       2,          true,  1, 0,  T },
    { "tone knob",             number, percent,                                        1.0f,    74,         true,  1, 0,  T },
    { "sus. knob",             number, percent,                                        0.7f,    72,         true,  1, 0,  T },
    { "mod. knob",             number, percent,                                        1.0f,    71,         true,  1, 0,  T },
    { "fret position",         choice, LabelSpec::ordinalTh (0, 24),                   2,       21,         true,  1, 0,  T },
    { "down picking",          toggle, offOn,                                          1,       22,         true,  1, 0,  untimed },
    { "string ctrl",           choice, LabelSpec::of ("auto|7|6|5|4|3|2|1"),           0,       30,         true,  1, 0,  T },
    { "attack vol",            number, percent,                                        0.5f,    73,         true,  1, 0,  T },
    { "P.M. mix",              number, percent,                                        0.5f,    16,         true,  1, 0,  T },
    { "drop-A",                toggle, offOn,                                          0,       51,         true,  1, 0,  T },
    { "tension",               number, percent,                                        0.5f,    14,         true,  1, 0,  T },
    { "resonance",             number, percent,                                        0.5f,    15,         true,  1, 0,  T },
    { "strumming speed",       number, percent,                                        0.41f,   17,         true,  1, 0,  untimed },
    { "vib.speed",             number, percent,                                        0.3f,    18,         true,  1, 0,  T },
    { "vib.depth",             number, percent,                                        0.3f,    92,         true,  1, 0,  T },
    { "play octaves",          toggle, offOn,                                          1,       24,         true,  1, 0,  T },
    { "simple chord",          toggle, offOn,                                          1,       25,         true,  1, 0,  T },
    { "one key fifth",         toggle, offOn,                                          0,       26,         true,  1, 0,  T },
    { "legato mode",           toggle, offOn,                                          1,       27,         true,  1, 0,  T },
    { "unison bend",           toggle, offOn,                                          1,       28,         true,  1, 0,  T },
    { "auto slide",            toggle, offOn,                                          0,       29,         true,  1, 0,  T },
    { "master vol.",           number, percent,                                        0.5f,    none,       true,  1, 0,  T },
    { "master tune",           choice, LabelSpec::signedRange (-99, 99, "0"),          99,      3,          true,  1, 0,  T },
    { "str.1 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "str.2 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "str.3 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "str.4 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "str.5 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "str.6 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "str.7 vol",             number, percent,                                        0.8f,    none,       true,  1, 0,  T },
    { "bend up range",         choice, LabelSpec::signedRange (0, 12, "+0"),           2,       none,       false, 1, 0,  untimed },
    { "bend dn range",         choice, LabelSpec::signedRange (-12, 0, "-0"),          0,       none,       false, 1, 0,  untimed },
    { "vib. speed sync",       toggle, offOn,                                          0,       none,       false, 1, 0,  untimed },
    { "strumming sync",        toggle, offOn,                                          0,       none,       false, 1, 0,  untimed },
    { "sustain pedal",         toggle, offOn,                                          1,       64,         false, 1, 0,  T | S },
    { "vel. muting",           toggle, offOn,                                          0,       none,       true,  1, 0,  untimed },
    { "PickingNoiseThreshold", choice, steps128,                                       80,      none,       false, 1, 0,  untimed },
    { "MutingThreshold",       choice, steps128,                                       16,      none,       false, 1, 0,  untimed },
    { "sofer thr.",            choice, steps128,                                       98,      none,       false, 1, 0,  untimed },
    { "tapping thr.",          choice, steps128,                                       29,      none,       false, 1, 0,  untimed },
    { "chord dect. time",      number, ms,                                             chordDetectDefault, none, false, 1, -5, untimed },
    { "SampleLoadTime",        number, LabelSpec::of ("kB"),                           preloadDefault,     none, false, 0, -5, untimed },
    { "slide cc",              choice, steps128,                                       0,       5,          false, 2, 0,  T | K },
    { "vib. cc",               choice, steps128,                                       0,       aftertouch, false, 2, 0,  T | K },
    { "muting cc",             choice, steps128,                                       0,       1,          false, 2, 0,  T | K },
    { "picking cc",            choice, steps128,                                       0,       40,         false, 2, 0,  K },
    { "sample start",          number, ms,                                             0.0f,    none,       false, 1, -5, T },
    { "bypass all effects",    toggle, LabelSpec::of ("|bypassing"),                   0,       none,       true,  1, 0,  untimed },
}};

// Row i becomes parameter 752 + i, so "pitch" is 752, "legato detection time" (row 6) is 758 and
// the last row is 766. A row that moves here must move in the InstrumentParam enum as well, since
// other code finds the parameter by that index. The default 12 of "pitch" is an index into -12 to
// 12 and so means no shift.
constexpr std::array<ParamDecl, 15> middleRows {{
//    name                                      kind    labels                                      default controller host   store section flags
    { "pitch",                                  choice, LabelSpec::signedRange (-12, 12, "+0"),     12,     none,      true,  1, 0,  T },
    { "auto fret position",                     toggle, offOn,                                      0,      none,      true,  1, 0,  T },
    { "P.M. pressure",                          number, percent,                                    1.0f,   none,      true,  1, 0,  T },
    { "playing speed mod. P.M. pressure",       toggle, offOn,                                      0,      none,      true,  1, 0,  T },
    { "vel. mod. P.M. pressure",                toggle, offOn,                                      0,      none,      true,  1, 0,  T },
    { "muting cc mod. P.M. pressure",           toggle, offOn,                                      0,      none,      true,  1, 0,  T },
    { "legato detection time",                  number, ms,                                         0.3f,   none,      false, 1, -5, T },
    { "legato release time",                    number, ms,                                         0.3f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_min_humanization_ms",          number, percent,                                    0.0f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_max_humanization_ms",          number, percent,                                    0.0f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_min_doubling_random_time_ms",  number, percent,                                    0.0f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_max_doubling_delay_time_ms",   number, percent,                                    0.0f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_random_harmonic_change",       number, percent,                                    0.0f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_random_pitch_attack_change",   number, percent,                                    0.0f,   none,      false, 1, -5, T },
    { "gvn_v_1_1_random_pitch_sustain_change",  number, percent,                                    0.0f,   none,      false, 1, -5, T },
}};
// clang-format on

static_assert (firstRows.size() == InstrumentParam::firstGroupEnd);
// 767 - 752 = 15. Adding a row means changing the array's size and the enum together, and it also
// moves every effect parameter declared after this group. The check compares counts only, so the
// order of the rows has to be kept by hand.
static_assert (middleRows.size() == InstrumentParam::middleGroupEnd - InstrumentParam::pitch);
} // namespace

// Both functions return views of constants with static storage, so the spans stay valid for the
// whole run and nothing is copied.
std::span<const ParamDecl> instrumentParamsFirst() { return firstRows; }
std::span<const ParamDecl> instrumentParamsMiddle() { return middleRows; }

// Works in two steps: the rows are declared in table order, then the plug-in's own reset is run
// over them. The reset has to come second, because it works on parameters that already exist.
void declareInstrumentParameters (AudioPlugin& plugin)
{
    // Row 0 only becomes parameter 0 on an empty plug-in. One parameter declared earlier would
    // shift every InstrumentParam index by one.
    jassert (plugin.getNumParams() == 0);
    declareParameters (plugin, firstRows);

    // The same reset as the one after all declarations: values, user defaults and controllers
    // from the table. Running it again changes nothing but the change counters.
    int section = -1, unused = 0;
    // The arguments are passed by address, so `section` and `unused` must stay alive until the
    // call returns. The section -1 asks for all sections, and `unused` only gives the method
    // somewhere to put its result.
    helper::DynamicMethodParamStack args;
    args.setArg (0, &section).setResult (&unused);
    // The method is found by its name at run time, so renaming it in the plug-in needs the same
    // change in this string; the compiler will not point it out.
    plugin.callDynamicMethod ("factoryResetAllParam", args);
}

// Uses the same table mechanism as the first group but runs no reset of its own. It belongs
// between the two effect groups, after "AMP Level 3" and before "Wah X On 1".
void declareInstrumentParametersMiddle (AudioPlugin& plugin)
{
    // The count must be exactly 752, because both the indices given to these rows and the text
    // lookup below depend on it.
    jassert (plugin.getNumParams() == InstrumentParam::pitch);
    // Read once before the loop, because the plug-in's count grows with each declaration; reading
    // it again inside and adding i would count the rows twice.
    const auto first = plugin.getNumParams();
    for (size_t i = 0; i < middleRows.size(); ++i)
    {
        // A span of one row, so that the parameter exists, and can be given its text, before the
        // next is declared.
        declareParameters (plugin, std::span (middleRows).subspan (i, 1));
        const auto index = first + (int) i;
        // Asked by index, not by name. For 752 ("pitch") a text comes back and replaces the
        // parameter's text function; for 753 ("auto fret position") the result is empty, and the
        // row keeps the labels from its table entry.
        if (auto text = ValueTexts::declarationText (index))
            plugin.parameter (index).textFunction = std::move (text);
    }
}
} // namespace gvn::params
