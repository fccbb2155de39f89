/*
 * Lays out, at compile time, the plugin parameters of the rack effects and turns that layout into
 * real parameters. Each effect type has an array of rows, and one table ties the array to a type
 * ID and a name prefix, in the order the types are declared. Callers take a group of types from
 * the accessors and pass each type with its effect instances to the declaring function, which adds
 * the parameters and tells the effects their indices. Indices follow from position alone, so
 * reordering types or rows moves parameters. Compile-time checks compare the totals with the
 * ranges in EffectParamRange.
 */
#include "EffectParamTable.h"

#include "AudioPlugin.h"
#include "RackEffect.h"

#include <array>

namespace gvn::params
{
namespace
{
// Short names for the kinds keep the rows below in narrow columns. The kind decides how a row's
// default is read: 0.5 is a position within a number's range, while 24 in a choice row is a label
// index.
constexpr auto number = ParamKind::number;
constexpr auto toggle = ParamKind::toggle;
constexpr auto choice = ParamKind::choice;
// Fill the last column of a row. A hidden row is still declared and still takes its indices, so
// switching a row between the two moves no other parameter.
constexpr bool shown = true, hidden = false;

// The bar separates labels, and a label's position is its value: 0 gives "off", 1 gives "on".
// Swapping the words would turn the meaning of each default that uses this spec around.
constexpr auto offOn = LabelSpec::of ("off|on");
// Used by a toggle whose two states are not off and on: value 0 reads "LP" and value 1 reads "HP".
constexpr auto lpHp = LabelSpec::of ("LP|HP");
// A spec with one text and no bar is a unit for a continuous number, not a list to step through.
constexpr auto percent = LabelSpec::of ("%");
constexpr auto dB = LabelSpec::of ("dB");
constexpr auto hz = LabelSpec::of ("Hz");
constexpr auto ms = LabelSpec::of ("ms");
constexpr auto ratio = LabelSpec::of (":1");
constexpr auto noUnit = LabelSpec::of ("");   // one label, the empty text: still continuous
constexpr auto cabinetTypes = LabelSpec::cabinetTypes();
// Adjacent string literals are joined into one, so the bar that ends a source line is what keeps
// "OverdriveRed" and "OverdriveBlue" apart. There are sixteen models, indices 0 to 15. The digits
// in the names are not in index order: "Wooden3" is 12, "Wooden1" is 13 and "Wooden2" is 14.
// Inserting a model anywhere but at the end shifts the index of those after it.
constexpr auto ampModels = LabelSpec::of ("Armageddon|Flamethrower|AmericanAMP|BritishAMP|LaserGun|MetalSolo|OverdriveRed|"
                                          "OverdriveBlue|OverdriveYellow|OverdriveWhite|SoftDistortion|MetalClean|"
                                          "Wooden3|Wooden1|Wooden2|BassAMP");
// Seven labels, indices 0 to 6. The Wah X table picks its default by position, so a label added
// near the front would silently change that default.
constexpr auto wahTypes = LabelSpec::of ("Crazy Baby|Red Crazy Baby|WAH 10|WAX 46|WAX 47|NonFuzz Wah|Metal Wah");
// Both ends count, so there are 25 labels. Counting up from -24, index 0 is -24 and index 24 is 0.
constexpr auto semitonesDown = LabelSpec::integers (-24, 0);
// Also 25 labels, but here the index equals the number of semitones: index 24 is 24 up.
constexpr auto semitonesUp = LabelSpec::integers (0, 24);
// Has 49 labels, and the interval is the index minus 24: index 24 is 0, index 12 is -12 and index
// 36 is 12.
constexpr auto intervals = LabelSpec::integers (-24, 24);

/** An effect row: `value` is a number's normalised default, a toggle's 0 or 1, a choice's index. */
constexpr ParamDecl row (const char* name, ParamKind kind, LabelSpec labels, float value, bool visible)
{
    // No effect row has a MIDI assignment of its own, and the three closing numbers are the same
    // for all rows. A row that needs other values for these has to be written as a full ParamDecl.
    // The initialiser is positional, so a change in the field order of ParamDecl must be repeated
    // here.
    return { name, kind, labels, value, MIDI::none, visible, 1, 2, 0 };
}

// clang-format off
//       base name            kind    labels         default     host
// Boost: "Boost <name> <instance>"
constexpr ParamDecl boostRows[] {
    // Row order is part of the layout: "Low Freq." is row 2, and with three instances its
    // parameters lie 6, 7 and 8 places after the first Boost parameter. Add a row in the middle
    // and the later rows move up by three. Gains other than "Bottom Gain" start at 0.5, the middle
    // of the normalised range.
    row ("On",           toggle, offOn,         0,          shown),
    row ("Bottom Gain",  number, dB,            0.0f,       shown),
    row ("Low Freq.",    number, hz,            0.5f,       shown),
    row ("Low Gain",     number, dB,            0.5f,       shown),
    row ("High Freq.",   number, hz,            0.5f,       shown),
    row ("High Gain",    number, dB,            0.5f,       shown),
    row ("Level",        number, dB,            0.5f,       shown),
};

// Screamer: "Screamer <name> <instance>"
constexpr ParamDecl screamerRows[] {
    // Numbers are normalised even where the unit is a percent sign: 0.2f is a fifth of the way
    // through the range, and 20 would be far outside it.
    row ("On",     toggle, offOn,         0,          shown),
    row ("Drive",  number, percent,       0.2f,       shown),
    row ("Tone",   number, percent,       0.8f,       shown),
    row ("Level",  number, percent,       0.5f,       shown),
};

// Overdrive: "Overdrive <name> <instance>"
constexpr ParamDecl overdriveRows[] {
    // One row shorter than the Screamer, having no "Tone", so "Level" is row 2 here and row 3
    // there. Row numbers cannot be shared between the two.
    row ("On",     toggle, offOn,         0,          shown),
    row ("Drive",  number, percent,       0.375f,     shown),
    row ("Level",  number, percent,       0.5f,       shown),
};

// Compressor: "Compressor <name> <instance>"
constexpr ParamDecl compressorRows[] {
    // "Lookahead" is hidden from the host but still fills row 6, so "Thr." stays row 7. The
    // defaults are normalised positions, not the hertz, milliseconds or decibels that the label
    // names.
    row ("On",            toggle, offOn,         0,          shown),
    row ("SC Low-cut",    number, hz,            0.793751f,  shown),
    row ("SC High-cut",   number, hz,            0.712499f,  shown),
    row ("SC Peak-freq",  number, hz,            0.6f,       shown),
    row ("SC Peak-Q",     number, noUnit,        0.175f,     shown),
    row ("SC Peak-gain",  number, dB,            0.768751f,  shown),
    row ("Lookahead",     number, ms,            0.01875f,   hidden),
    row ("Thr.",          number, dB,            0.468748f,  shown),
    row ("Ratio",         number, ratio,         0.406249f,  shown),
    row ("Attack",        number, ms,            0.762501f,  shown),
    row ("Release",       number, ms,            0.7625f,    shown),
    row ("Level",         number, dB,            0.18125f,   shown),
};

// PEQ: "PEQ <name> <instance>"
constexpr ParamDecl peqRows[] {
    // After "On" come four bands of three rows each, frequency, gain and Q, then "Level". Band b
    // starts at row 3b - 2, so band 3 starts at row 7. The gains rest at mid-range, and the four
    // frequency defaults rise from band to band.
    row ("On",            toggle, offOn,         0,          shown),
    row ("Band 1 Freq.",  number, hz,            0.26875f,   shown),
    row ("Band 1 Gain.",  number, dB,            0.5f,       shown),
    row ("Band 1 Q",      number, noUnit,        0.7375f,    shown),
    row ("Band 2 Freq.",  number, hz,            0.39375f,   shown),
    row ("Band 2 Gain",   number, dB,            0.5f,       shown),
    row ("Band 2 Q",      number, noUnit,        0.55625f,   shown),
    row ("Band 3 Freq.",  number, hz,            0.51875f,   shown),
    row ("Band 3 Gain",   number, dB,            0.5f,       shown),
    row ("Band 3 Q",      number, noUnit,        0.69375f,   shown),
    row ("Band 4 Freq.",  number, hz,            0.6875f,    shown),
    row ("Band 4 Gain",   number, dB,            0.5f,       shown),
    row ("Band 4 Q",      number, noUnit,        0.7f,       shown),
    row ("Level",         number, dB,            0.5f,       shown),
};

// EQ12: "EQ12 <name> <instance>"
constexpr ParamDecl eq12Rows[] {
    // Because "On" takes row 0, the gain of band n is simply row n, up to 12, and "Level" is row
    // 13. A row put before the bands would break that match.
    row ("On",            toggle, offOn,         0,          shown),
    row ("Band 1 Gain",   number, dB,            0.5f,       shown),
    row ("Band 2 Gain",   number, dB,            0.5f,       shown),
    row ("Band 3 Gain",   number, dB,            0.5f,       shown),
    row ("Band 4 Gain",   number, dB,            0.5f,       shown),
    row ("Band 5 Gain",   number, dB,            0.5f,       shown),
    row ("Band 6 Gain",   number, dB,            0.5f,       shown),
    row ("Band 7 Gain",   number, dB,            0.5f,       shown),
    row ("Band 8 Gain",   number, dB,            0.5f,       shown),
    row ("Band 9 Gain",   number, dB,            0.5f,       shown),
    row ("Band 10 Gain",  number, dB,            0.5f,       shown),
    row ("Band 11 Gain",  number, dB,            0.5f,       shown),
    row ("Band 12 Gain",  number, dB,            0.5f,       shown),
    row ("Level",         number, dB,            0.5f,       shown),
};

// Cabinets: "Cabinets <name> <instance>"
constexpr ParamDecl cabinetsRows[] {
    // There is no common "On" row: each of the four cabinets has its own, along with type, phase,
    // delay, volume and pan. Rows 0 to 11 hold the selectors and switches, rows 12 to 23 the
    // numbers, with cabinets 1 and 2 ahead of 3 and 4 in both halves. The spacing is uneven: "1
    // Type" and "2 Type" are rows 0 and 1, but "1 Vol" and "2 Vol" are rows 14 and 16. All 24 rows
    // are hidden yet use indices like the rest.
    row ("1 Type",   choice, cabinetTypes,  0,          hidden),
    row ("2 Type",   choice, cabinetTypes,  0,          hidden),
    row ("1 Phase",  toggle, offOn,         0,          hidden),
    row ("2 Phase",  toggle, offOn,         0,          hidden),
    row ("1 On",     toggle, offOn,         0,          hidden),
    row ("2 On",     toggle, offOn,         0,          hidden),
    row ("3 Type",   choice, cabinetTypes,  0,          hidden),
    row ("4 Type",   choice, cabinetTypes,  0,          hidden),
    row ("3 Phase",  toggle, offOn,         0,          hidden),
    row ("4 Phase",  toggle, offOn,         0,          hidden),
    row ("3 On",     toggle, offOn,         0,          hidden),
    row ("4 On",     toggle, offOn,         0,          hidden),
    row ("1 Delay",  number, percent,       0.0f,       hidden),
    row ("2 Delay",  number, percent,       0.0f,       hidden),
    row ("1 Vol",    number, percent,       0.5f,       hidden),
    row ("1 Pan",    number, percent,       0.5f,       hidden),
    row ("2 Vol",    number, percent,       0.5f,       hidden),
    row ("2 Pan",    number, percent,       0.5f,       hidden),
    row ("3 Delay",  number, percent,       0.0f,       hidden),
    row ("4 Delay",  number, percent,       0.0f,       hidden),
    row ("3 Vol",    number, percent,       0.5f,       hidden),
    row ("3 Pan",    number, percent,       0.5f,       hidden),
    row ("4 Vol",    number, percent,       0.5f,       hidden),
    row ("4 Pan",    number, percent,       0.5f,       hidden),
};

// Wahwah: "Wah-wah <name> <instance>"
constexpr ParamDecl wahwahRows[] {
    // Has the same row names in the same order as the Talker. Only the defaults of "Pedal", "LFO
    // Depth" and "LFO Speed" differ.
    row ("On",         toggle, offOn,         0,          shown),
    row ("LFO Sync",   toggle, offOn,         0,          shown),
    row ("Pedal",      number, percent,       0.2375f,    shown),
    row ("LFO Depth",  number, percent,       0.768749f,  shown),
    row ("LFO Speed",  number, percent,       0.225f,     shown),
    row ("Mix",        number, percent,       1.0f,       shown),
    row ("Level",      number, percent,       0.0f,       shown),
};

// Talker: "Talker <name> <instance>"
constexpr ParamDecl talkerRows[] {
    // Kept as a separate array from the Wah-wah rows because the defaults are stored in the rows:
    // "Pedal", for one, starts at 0.687499 here and at 0.2375 there.
    row ("On",         toggle, offOn,         0,          shown),
    row ("LFO Sync",   toggle, offOn,         0,          shown),
    row ("Pedal",      number, percent,       0.687499f,  shown),
    row ("LFO Depth",  number, percent,       1.0f,       shown),
    row ("LFO Speed",  number, percent,       0.2125f,    shown),
    row ("Mix",        number, percent,       1.0f,       shown),
    row ("Level",      number, percent,       0.0f,       shown),
};

// Tremolo: "Tremolo <name> <instance>"
constexpr ParamDecl tremoloRows[] {
    // "Stereo" is the one switch here that starts on, its default being 1. "On" starts at 0, so a
    // new instance is off until it is switched on.
    row ("On",      toggle, offOn,         0,          shown),
    row ("Sync",    toggle, offOn,         0,          shown),
    row ("Stereo",  toggle, offOn,         1,          shown),
    row ("Speed",   number, percent,       0.46875f,   shown),
    row ("Depth",   number, percent,       0.649999f,  shown),
    row ("Shape",   number, percent,       0.0f,       shown),
    row ("Level",   number, percent,       0.5f,       shown),
};

// Flanger: "Flanger <name> <instance>"
constexpr ParamDecl flangerRows[] {
    // "Stereo On" defaults to 1 while the effect itself is off, so stereo is already selected when
    // the effect is first switched on.
    row ("On",         toggle, offOn,         0,          shown),
    row ("Sync On",    toggle, offOn,         0,          shown),
    row ("Stereo On",  toggle, offOn,         1,          shown),
    row ("Speed",      number, hz,            0.09f,      shown),
    row ("Depth",      number, percent,       1.0f,       shown),
    row ("Delay",      number, percent,       0.0f,       shown),
    row ("Feedback",   number, percent,       0.65f,      shown),
    row ("Mix",        number, percent,       1.0f,       shown),
    row ("Level",      number, percent,       0.0f,       shown),
};

// Chorus: "Chorus <name> <instance>"
constexpr ParamDecl chorusRows[] {
    // Follows the Flanger up to "Delay" at row 5 but has no "Feedback", so "Mix" is row 6 here and
    // row 7 there. "Speed" also has a different unit: ms here, Hz there.
    row ("On",         toggle, offOn,         0,          shown),
    row ("Sync On",    toggle, offOn,         0,          shown),
    row ("Stereo On",  toggle, offOn,         1,          shown),
    row ("Speed",      number, ms,            0.11875f,   shown),
    row ("Depth",      number, percent,       0.937501f,  shown),
    row ("Delay",      number, percent,       0.575f,     shown),
    row ("Mix",        number, percent,       1.0f,       shown),
    row ("Level",      number, percent,       0.5f,       shown),
};

// Utility: "Utility <name> <instance>"
constexpr ParamDecl utilityRows[] {
    // The two delays are hidden and the two volumes shown, though they alternate in the list. Left
    // and right rows lie two apart: delays at rows 1 and 3, volumes at rows 2 and 4.
    row ("On",           toggle, offOn,         0,          shown),
    row ("Left Delay",   number, ms,            0.0f,       hidden),
    row ("Left Vol.",    number, dB,            0.5f,       shown),
    row ("Right Delay",  number, ms,            0.0f,       hidden),
    row ("Right Vol.",   number, dB,            0.5f,       shown),
    row ("Width",        number, percent,       0.5f,       shown),
    row ("Level",        number, dB,            0.5f,       shown),
};

// TapDelay: "Tap Delay <name> <instance>"
constexpr ParamDecl tapDelayRows[] {
    // Each tap has six rows, and one shared row follows each of the first two taps: "Rate" at row
    // 9 and "Depth" at row 16. That gives a steady step of seven, with the tap times at rows 3, 10
    // and 17. Moving "Rate" or "Depth" to the end would break the step. The pan defaults spread
    // the taps over the range: 0, about a half, and 1.
    row ("On",             toggle, offOn,         0,          shown),
    row ("Sync",           toggle, offOn,         0,          shown),
    row ("Mix",            number, percent,       0.324999f,  shown),
    row ("Tap1 Time",      number, ms,            0.3625f,    shown),
    row ("Tap1 Feedback",  number, percent,       0.46875f,   shown),
    row ("Tap1 Low-cut",   number, hz,            0.0f,       shown),
    row ("Tap1 High-cut",  number, hz,            0.487499f,  shown),
    row ("Tap1 Pan",       number, percent,       0.0f,       shown),
    row ("Tap1 Level",     number, percent,       0.8625f,    shown),
    row ("Rate",           number, percent,       0.225f,     shown),
    row ("Tap2 Time",      number, ms,            0.10625f,   shown),
    row ("Tap2 Feedback",  number, percent,       0.575f,     shown),
    row ("Tap2 Low-cut",   number, hz,            0.0f,       shown),
    row ("Tap2 High-cut",  number, hz,            0.356249f,  shown),
    row ("Tap2 Pan",       number, percent,       0.49375f,   shown),
    row ("Tap2 Level",     number, percent,       0.73125f,   shown),
    row ("Depth",          number, percent,       0.15f,      shown),
    row ("Tap3 Time",      number, ms,            0.53125f,   shown),
    row ("Tap3 Feedback",  number, percent,       0.34375f,   shown),
    row ("Tap3 Low-cut",   number, hz,            0.0f,       shown),
    row ("Tap3 High-cut",  number, hz,            0.54375f,   shown),
    row ("Tap3 Pan",       number, percent,       1.0f,       shown),
    row ("Tap3 Level",     number, percent,       0.81875f,   shown),
};

// PingpongDelay: "Pingpong Delay <name> <instance>"
constexpr ParamDecl pingpongDelayRows[] {
    // "Mix" closes the list, and there is no "Level" row. "Low-cut" and "High-cut" share the hz
    // unit but start at different places, 0.1625 and 0.637499.
    row ("On",        toggle, offOn,         0,          shown),
    row ("Sync",      toggle, offOn,         0,          shown),
    row ("Time",      number, ms,            0.525f,     shown),
    row ("Feedback",  number, percent,       0.5875f,    shown),
    row ("Low-cut",   number, hz,            0.1625f,    shown),
    row ("High-cut",  number, hz,            0.637499f,  shown),
    row ("Rate",      number, percent,       0.275f,     shown),
    row ("Depth",     number, percent,       0.0687491f, shown),
    row ("Mix",       number, percent,       0.418749f,  shown),
};

// HReverb: "Reverb <name> <instance>"
constexpr ParamDecl reverbRows[] {
    // Row 0 is the switch and the four numbers follow; like the Pingpong Delay, the list ends with
    // "Mix" and has no "Level".
    row ("On",         toggle, offOn,         0,          shown),
    row ("Room Size",  number, percent,       0.9f,       shown),
    row ("Damping",    number, percent,       0.7375f,    shown),
    row ("Width",      number, percent,       0.85625f,   shown),
    row ("Mix",        number, percent,       0.35f,      shown),
};

// Stepper: "Stepper <name> <instance>"
constexpr ParamDecl stepperRows[] {
    // Seven controls come first, then three runs of sixteen steps. Step n of the volume is row 6 +
    // n, of the pan row 22 + n and of the filter row 38 + n, so "Pan Step 1" is row 23 and "Filter
    // Step 16" is row 54, the last of 55. The step rows are hidden, the seven controls shown. The
    // only switch is "Vol On"; there is no plain "On". In the volume run the odd steps default to
    // full and the even ones lower.
    row ("Vol On",          toggle, offOn,         0,          shown),
    row ("Pan Depth",       number, percent,       1.0f,       shown),
    row ("Clock",           number, percent,       0.69375f,   shown),
    row ("Vol Depth",       number, percent,       1.0f,       shown),
    row ("Filter Q",        number, percent,       0.56875f,   shown),
    row ("Filter Freq",     number, percent,       0.23125f,   shown),
    row ("Filter Depth",    number, percent,       1.0f,       shown),
    row ("Vol Step 1",      number, percent,       1.0f,       hidden),
    row ("Vol Step 2",      number, percent,       0.397059f,  hidden),
    row ("Vol Step 3",      number, percent,       1.0f,       hidden),
    row ("Vol Step 4",      number, percent,       0.544118f,  hidden),
    row ("Vol Step 5",      number, percent,       1.0f,       hidden),
    row ("Vol Step 6",      number, percent,       0.544118f,  hidden),
    row ("Vol Step 7",      number, percent,       1.0f,       hidden),
    row ("Vol Step 8",      number, percent,       0.676471f,  hidden),
    row ("Vol Step 9",      number, percent,       1.0f,       hidden),
    row ("Vol Step 10",     number, percent,       0.602941f,  hidden),
    row ("Vol Step 11",     number, percent,       1.0f,       hidden),
    row ("Vol Step 12",     number, percent,       0.632353f,  hidden),
    row ("Vol Step 13",     number, percent,       1.0f,       hidden),
    row ("Vol Step 14",     number, percent,       0.617647f,  hidden),
    row ("Vol Step 15",     number, percent,       1.0f,       hidden),
    row ("Vol Step 16",     number, percent,       0.485294f,  hidden),
    row ("Pan Step 1",      number, percent,       0.485294f,  hidden),
    row ("Pan Step 2",      number, percent,       0.705882f,  hidden),
    row ("Pan Step 3",      number, percent,       0.852941f,  hidden),
    row ("Pan Step 4",      number, percent,       0.985294f,  hidden),
    row ("Pan Step 5",      number, percent,       1.0f,       hidden),
    row ("Pan Step 6",      number, percent,       0.985294f,  hidden),
    row ("Pan Step 7",      number, percent,       0.852941f,  hidden),
    row ("Pan Step 8",      number, percent,       0.676471f,  hidden),
    row ("Pan Step 9",      number, percent,       0.367647f,  hidden),
    row ("Pan Step 10",     number, percent,       0.117647f,  hidden),
    row ("Pan Step 11",     number, percent,       0.0388235f, hidden),
    row ("Pan Step 12",     number, percent,       0.0488235f, hidden),
    row ("Pan Step 13",     number, percent,       0.0588235f, hidden),
    row ("Pan Step 14",     number, percent,       0.0488235f, hidden),
    row ("Pan Step 15",     number, percent,       0.0388235f, hidden),
    row ("Pan Step 16",     number, percent,       0.117647f,  hidden),
    row ("Filter Step 1",   number, percent,       0.852941f,  hidden),
    row ("Filter Step 2",   number, percent,       0.794118f,  hidden),
    row ("Filter Step 3",   number, percent,       0.647059f,  hidden),
    row ("Filter Step 4",   number, percent,       0.911765f,  hidden),
    row ("Filter Step 5",   number, percent,       0.544118f,  hidden),
    row ("Filter Step 6",   number, percent,       1.0f,       hidden),
    row ("Filter Step 7",   number, percent,       0.588235f,  hidden),
    row ("Filter Step 8",   number, percent,       0.455882f,  hidden),
    row ("Filter Step 9",   number, percent,       0.602941f,  hidden),
    row ("Filter Step 10",  number, percent,       0.897059f,  hidden),
    row ("Filter Step 11",  number, percent,       0.426471f,  hidden),
    row ("Filter Step 12",  number, percent,       0.705882f,  hidden),
    row ("Filter Step 13",  number, percent,       0.470588f,  hidden),
    row ("Filter Step 14",  number, percent,       0.323529f,  hidden),
    row ("Filter Step 15",  number, percent,       0.764706f,  hidden),
    row ("Filter Step 16",  number, percent,       0.25f,      hidden),
};

// Phaser: "Phaser <name> <instance>"
constexpr ParamDecl phaserRows[] {
    // Three switches come first, of which "Stereo On" starts at 1, as in the Flanger and the
    // Chorus. "Sync On" starts at 0.
    row ("On",          toggle, offOn,         0,          shown),
    row ("Sync On",     toggle, offOn,         0,          shown),
    row ("Stereo On",   toggle, offOn,         1,          shown),
    row ("Speed",       number, percent,       0.25625f,   shown),
    row ("Depth",       number, percent,       1.0f,       shown),
    row ("Feedback",    number, percent,       0.743751f,  shown),
    row ("Freq",        number, percent,       0.14375f,   shown),
    row ("Freq Width",  number, percent,       0.831251f,  shown),
    row ("Mix",         number, percent,       1.0f,       shown),
    row ("Level",       number, percent,       0.5f,       shown),
};

// AMP: "AMP <name> <instance>"
constexpr ParamDecl ampRows[] {
    // "Type" is hidden from the host while the other rows are shown. Its default 0 is a label
    // index and selects "Armageddon", the first entry of ampModels.
    row ("On",         toggle, offOn,         0,          shown),
    row ("Type",       choice, ampModels,     0,          hidden),
    row ("Drive",      number, percent,       0.75f,      shown),
    row ("Low Gain",   number, percent,       0.5f,       shown),
    row ("Mid Freq",   number, hz,            0.5f,       shown),
    row ("Mid Gain",   number, percent,       0.5f,       shown),
    row ("High Gain",  number, percent,       0.5f,       shown),
    row ("Persence",   number, percent,       0.5f,       shown),
    row ("Level",      number, dB,            0.5f,       shown),
};

// WahX: "Wah X <name> <instance>"
constexpr ParamDecl wahXRows[] {
    // "Type" starts at index 2, which is "WAH 10" when counted from zero in wahTypes. Unlike the
    // AMP's "Type", it is shown to the host.
    row ("On",           toggle, offOn,         0,          shown),
    row ("Type",         choice, wahTypes,      2,          shown),
    row ("Env. Peak",    number, percent,       0.68f,      shown),
    row ("Env. Depth.",  number, percent,       0.79f,      shown),
    row ("LFO SYNC",     toggle, offOn,         0,          shown),
    row ("LFO Speed.",   number, ms,            0.36f,      shown),
    row ("LFO Depth",    number, percent,       0.64f,      shown),
    row ("Min",          number, percent,       0.5f,       shown),
    row ("Max",          number, percent,       0.5f,       shown),
    row ("Q",            number, percent,       0.5f,       shown),
    row ("Pedal",        number, percent,       0.0f,       shown),
};

// PitchPedal: "PitchPedal <name> <instance>"
constexpr ParamDecl pitchPedalRows[] {
    // "Low" and "High" are choices, so their defaults are indices, not semitones. Index 0 of
    // semitonesDown is -24 and index 24 of semitonesUp is 24: the pedal starts with the widest
    // span both lists allow.
    row ("On",     toggle, offOn,         0,          shown),
    row ("Level",  number, percent,       0.5f,       shown),
    row ("Low",    choice, semitonesDown, 0,          shown),
    row ("High",   choice, semitonesUp,   24,         shown),
    row ("Pedal",  number, percent,       0.5f,       shown),
};

// Octave: "Octave <name> <instance>"
constexpr ParamDecl octaveRows[] {
    // The voices default to indices 12 and 36 of intervals. Less 24, these are -12 and 12: one
    // voice an octave down, the other an octave up.
    row ("On",      toggle, offOn,         0,          shown),
    row ("Voice1",  choice, intervals,     12,         shown),
    row ("Mix1",    number, percent,       0.5f,       shown),
    row ("Voice2",  choice, intervals,     36,         shown),
    row ("Mix2",    number, percent,       0.5f,       shown),
    row ("Level",   number, percent,       0.5f,       shown),
};

// HammerMetal: "HammerMetal <name> <instance>"
constexpr ParamDecl hammerMetalRows[] {
    // The tone rows here carry percent, not dB as in the Boost, and the four numbers start at
    // mid-range.
    row ("On",     toggle, offOn,         0,          shown),
    row ("Dist",   number, percent,       0.5f,       shown),
    row ("Low",    number, percent,       0.5f,       shown),
    row ("High",   number, percent,       0.5f,       shown),
    row ("Level",  number, percent,       0.5f,       shown),
};

// FullOD: "FullOD <name> <instance>"
constexpr ParamDecl fullODRows[] {
    // "HPLP" is a toggle read through lpHp, so its default 0 means "LP". Go by the label order,
    // which is the reverse of the order in the row's name.
    row ("On",     toggle, offOn,         0,          shown),
    row ("HPLP",   toggle, lpHp,          0,          shown),
    row ("Drive",  number, percent,       0.5f,       shown),
    row ("Tone",   number, percent,       0.5f,       shown),
    row ("Level",  number, percent,       0.5f,       shown),
};

// FuzzFuzz: "FuzzFuzz <name> <instance>"
constexpr ParamDecl fuzzFuzzRows[] {
    // The shortest list together with the Overdrive's: three rows, so nine parameters for three
    // instances. "Volume" stands before "Fuzz".
    row ("On",      toggle, offOn,         0,          shown),
    row ("Volume",  number, percent,       0.5f,       shown),
    row ("Fuzz",    number, percent,       0.5f,       shown),
};

// MainTank: "MainTank <name> <instance>"
constexpr ParamDecl mainTankRows[] {
    // "Mid Freq" precedes "Mid" and is labelled in percent, whereas the AMP's "Mid Freq" is
    // labelled in Hz.
    row ("On",        toggle, offOn,         0,          shown),
    row ("Dist",      number, percent,       0.5f,       shown),
    row ("Low",       number, percent,       0.5f,       shown),
    row ("Mid Freq",  number, percent,       0.5f,       shown),
    row ("Mid",       number, percent,       0.5f,       shown),
    row ("High",      number, percent,       0.5f,       shown),
    row ("Level",     number, percent,       0.5f,       shown),
};

// DriveSound: "DriveSound <name> <instance>"
constexpr ParamDecl driveSoundRows[] {
    // Names, order and defaults match the SuperDrunk rows. The two types are told apart by the
    // type ID and prefix in the table below, not by their rows.
    row ("On",     toggle, offOn,         0,          shown),
    row ("Drive",  number, percent,       0.5f,       shown),
    row ("Tone",   number, percent,       0.5f,       shown),
    row ("Level",  number, percent,       0.5f,       shown),
};

// SuperDrunk: "SuperDrunk <name> <instance>"
constexpr ParamDecl superDrunkRows[] {
    // Has an array of its own, though equal to the DriveSound's for now, so a default can be
    // changed here without touching the other effect.
    row ("On",     toggle, offOn,         0,          shown),
    row ("Drive",  number, percent,       0.5f,       shown),
    row ("Tone",   number, percent,       0.5f,       shown),
    row ("Level",  number, percent,       0.5f,       shown),
};

// BigBuff: "BigBuff <name> <instance>"
constexpr ParamDecl bigBuffRows[] {
    // "Level" is row 1 here, ahead of "Tone" and "Sustain", and not last as in the DriveSound and
    // the SuperDrunk.
    row ("On",       toggle, offOn,         0,          shown),
    row ("Level",    number, percent,       0.5f,       shown),
    row ("Tone",     number, percent,       0.5f,       shown),
    row ("Sustain",  number, percent,       0.5f,       shown),
};

// Voc30: "Voc30 <name> <instance>"
constexpr ParamDecl voc30Rows[] {
    // "Level" is followed by one more row, "Presence", so the last row of this list is not the
    // level.
    row ("On",         toggle, offOn,         0,          shown),
    row ("Normal",     number, percent,       0.5f,       shown),
    row ("Brilliant",  number, percent,       0.5f,       shown),
    row ("Low",        number, percent,       0.5f,       shown),
    row ("Mid Freq",   number, percent,       0.5f,       shown),
    row ("Mid",        number, percent,       0.5f,       shown),
    row ("High",       number, percent,       0.5f,       shown),
    row ("Level",      number, percent,       0.5f,       shown),
    row ("Presence",   number, percent,       0.5f,       shown),
};

// TenderRev: "TenderRev <name> <instance>"
constexpr ParamDecl tenderRevRows[] {
    // The tone rows run from "Treble" down to "Bass", the opposite direction to the BassGuy, and
    // the list has "Volume" at row 1 instead of a closing "Level".
    row ("On",        toggle, offOn,         0,          shown),
    row ("Volume",    number, percent,       0.5f,       shown),
    row ("Treble",    number, percent,       0.5f,       shown),
    row ("Mid Freq",  number, percent,       0.5f,       shown),
    row ("Middle",    number, percent,       0.5f,       shown),
    row ("Bass",      number, percent,       0.5f,       shown),
};

// BassGuy: "BassGuy <name> <instance>"
constexpr ParamDecl bassGuyRows[] {
    // "Volume" is the last row here, at 6, while the TenderRev has it at row 1. Equal names do not
    // mean equal row numbers.
    row ("On",        toggle, offOn,         0,          shown),
    row ("Bass",      number, percent,       0.5f,       shown),
    row ("Mid Freq",  number, percent,       0.5f,       shown),
    row ("Mid",       number, percent,       0.5f,       shown),
    row ("Treble",    number, percent,       0.5f,       shown),
    row ("Presence",  number, percent,       0.5f,       shown),
    row ("Volume",    number, percent,       0.5f,       shown),
};

// Brit800: "Brit800 <name> <instance>"
constexpr ParamDecl brit800Rows[] {
    // There are two gain rows, "Gain" at row 1 and "Lead Gain" at row 6, and both start at
    // mid-range.
    row ("On",         toggle, offOn,         0,          shown),
    row ("Gain",       number, percent,       0.5f,       shown),
    row ("Low",        number, percent,       0.5f,       shown),
    row ("Mid",        number, percent,       0.5f,       shown),
    row ("High",       number, percent,       0.5f,       shown),
    row ("Presence",   number, percent,       0.5f,       shown),
    row ("Lead Gain",  number, percent,       0.5f,       shown),
    row ("Level",      number, percent,       0.5f,       shown),
};

// MetalBall: "MetalBall <name> <instance>"
constexpr ParamDecl metalBallRows[] {
    // With ten rows the longest list of the last group but for the Wah X, which has eleven. It
    // belongs to the final entry of the table, so rows appended here move no other effect's
    // parameters, though the range check below must still be met.
    row ("On",         toggle, offOn,         0,          shown),
    row ("Drive",      number, percent,       0.5f,       shown),
    row ("Low Gain",   number, percent,       0.5f,       shown),
    row ("Mid Freq",   number, percent,       0.5f,       shown),
    row ("Mid Gain",   number, percent,       0.5f,       shown),
    row ("High Gain",  number, percent,       0.5f,       shown),
    row ("Presence",   number, percent,       0.5f,       shown),
    row ("Boom",       number, percent,       0.5f,       shown),
    row ("Ultrahigh",  number, percent,       0.5f,       shown),
    row ("Level",      number, percent,       0.5f,       shown),
};
// clang-format on

// Declaration order. The first nineteen types come before the instrument's "pitch" (752), the
// last fifteen after its humanisation parameters (766).
constexpr std::array<EffectTypeParams, 34> types {{
    { 123476, "Boost", boostRows },
    { 123477, "Screamer", screamerRows },
    { 123478, "Overdrive", overdriveRows },
    { 123489, "Compressor", compressorRows },
    { 123480, "PEQ", peqRows },
    { 123479, "EQ12", eq12Rows },
    { 123482, "Cabinets", cabinetsRows },
    { 123487, "Wah-wah", wahwahRows },
    { 123488, "Talker", talkerRows },
    { 123483, "Tremolo", tremoloRows },
    { 123484, "Flanger", flangerRows },
    { 123485, "Chorus", chorusRows },
    { 123494, "Utility", utilityRows },
    { 123491, "Tap Delay", tapDelayRows },
    { 123490, "Pingpong Delay", pingpongDelayRows },
    { 123492, "Reverb", reverbRows },
    { 123493, "Stepper", stepperRows },
    { 123486, "Phaser", phaserRows },
    { 123481, "AMP", ampRows },
    { 123495, "Wah X", wahXRows },
    { 123496, "PitchPedal", pitchPedalRows },
    { 123497, "Octave", octaveRows },
    { 123498, "HammerMetal", hammerMetalRows },
    { 123499, "FullOD", fullODRows },
    { 123500, "FuzzFuzz", fuzzFuzzRows },
    { 123501, "MainTank", mainTankRows },
    { 123502, "DriveSound", driveSoundRows },
    { 123503, "SuperDrunk", superDrunkRows },
    { 123504, "BigBuff", bigBuffRows },
    { 123505, "Voc30", voc30Rows },
    { 123506, "TenderRev", tenderRevRows },
    { 123507, "BassGuy", bassGuyRows },
    { 123508, "Brit800", brit800Rows },
    { 123509, "MetalBall", metalBallRows },
}};

// Splits the table after the AMP, at index 18; the Wah X at index 19 opens the last group. Adding
// a type to the first group means raising this number as well, or the AMP would slide into the
// last group.
constexpr size_t firstGroupTypes = 19;

// Counts the parameters of the types in [begin, end), the end excluded. The factor 3 stands for
// three instances of each type: the Boost alone, with 7 rows, gives 21. The checks therefore hold
// only for a plugin that declares three instances per type.
constexpr int declarationsOf (size_t begin, size_t end)
{
    int n = 0;
    for (size_t i = begin; i < end; ++i)
        n += 3 * (int) types[i].rows.size();
    return n;
}
// The first nineteen types have 234 rows, so the range has to be 702 wide. A row added or removed
// without adapting EffectParamRange stops the build instead of shifting the parameters declared
// afterwards.
static_assert (declarationsOf (0, firstGroupTypes) == EffectParamRange::firstGroupEnd - EffectParamRange::firstGroupBegin);
// The last fifteen types have 94 rows, which makes 282 parameters. Both checks see totals only:
// swapping HammerMetal and FullOD, five rows each, would still build but would exchange their
// indices.
static_assert (declarationsOf (firstGroupTypes, types.size()) == EffectParamRange::lastGroupEnd - EffectParamRange::lastGroupBegin);
} // namespace

// The spans returned here and by the next two functions view the static table. They stay valid for
// the whole run, and the caller has nothing to free.
std::span<const EffectTypeParams> effectTypeParams() { return types; }
// Covers entries 0 to 18, Boost to AMP, in the order in which they have to be declared.
std::span<const EffectTypeParams> effectTypeParamsFirstGroup() { return std::span (types).first (firstGroupTypes); }
// Starts where the first group stops and runs to the end of the table, entries 19 to 33, so the
// two groups neither overlap nor leave a type out.
std::span<const EffectTypeParams> effectTypeParamsLastGroup() { return std::span (types).subspan (firstGroupTypes); }

// Returns a pointer into the static table, or nullptr for an unknown ID, which the caller has to
// check. The search is linear because the table is in declaration order, not sorted by ID: 123489
// stands between 123478 and 123480.
const EffectTypeParams* findEffectTypeParams (int typeID) noexcept
{
    for (const auto& t : types)
        if (t.typeID == typeID)
            return &t;
    return nullptr;
}

// Joins prefix, row name and instance number: the Boost's row 2 with instance 1 becomes "Boost Low
// Freq. 1". The row text is taken as it stands, so changing even a dot in a row renames the
// parameter for each instance. `local` must be a valid row number of the type, as the access is
// not range-checked.
juce::String effectParamName (const EffectTypeParams& type, int local, int instance)
{
    // Starting with a juce::String makes each + append text. The number is printed as passed in,
    // with no offset added.
    return juce::String (type.prefix) + " " + type.rows[(size_t) local].name + " " + juce::String (instance);
}

// Adds the parameters of one type row by row, with the instances side by side within a row. Row r
// of instance i ends up at the returned index + r * instances.size() + i: with three instances,
// row 2 of the second one is 7 places after the first. firstInstance affects only the numbers in
// the names. With no instances nothing is declared, and the result is the current parameter count.
int declareEffectParameters (AudioPlugin& plugin, const EffectTypeParams& type,
                             std::span<EffectRack::RackEffect* const> instances, int firstInstance)
{
    // Read before anything is declared, because the current count is the index the next parameter
    // will get.
    const auto first = plugin.getNumParams();
    // Rows form the outer loop. Exchanging the loops would keep the total, so the static checks
    // would still pass, but it would give nearly all parameters other indices.
    for (size_t local = 0; local < type.rows.size(); ++local)
    {
        // The same declaration serves all instances of the row, so they share kind, labels,
        // default and visibility and differ in name.
        const auto& row = type.rows[local];
        // Taken afresh for each row. Adding i to it is correct because each declareParameter call
        // is expected to append exactly one parameter.
        const auto start = plugin.getNumParams();
        for (size_t i = 0; i < instances.size(); ++i)
            declareParameter (plugin, row, effectParamName (type, (int) local, firstInstance + (int) i));
        // A null entry has its parameters declared above but no effect to tell about them, so gaps
        // in the rack do not move the indices of others. An effect receives its indices in row
        // order, one per row, which makes the order of these calls match the row numbers.
        for (size_t i = 0; i < instances.size(); ++i)
            if (instances[i] != nullptr)
                instances[i]->addParamIndex (start + (int) i);
        // Turned off for all parameters of the row, including those of null entries, since the
        // flag belongs to the parameter and not to the effect.
        for (size_t i = 0; i < instances.size(); ++i)
            plugin.parameter (start + (int) i).sendsEvents = false;
    }
    // The index of row 0 for the first instance, from which the others can be worked out.
    return first;
}
} // namespace gvn::params
