#include "PageLayouts.h"

#include "PanelTable.h"

#include <deque>
#include <vector>

#include <iterator>

namespace gvn::resources
{
namespace
{
using P = CaptionPlace;
using W = Well;

// The playing page, 1075 x 557. Control rows give the wells under the widgets; "caption" rows
// (place `at`) are hand-placed where the page has room, since its widgets sit close together.
constexpr LayoutRow playingPage[] = {
    // The word itself is carried by the logo light drawn over this spot.
    { "logo", 424, 14, 224, 56, "", P::none, W::none },
    { "m_levelMeterLeft", 19, 0, 411, 23, "", P::none, W::frame },
    { "m_levelMeterRight", 645, 0, 411, 23, "", P::none, W::frame },
    { "m_neck", 180, 205, neckEndX - 180, 92, "", P::none, W::neck },
    { "m_chordLabel", 462, 180, 162, 37, "chord", P::above, W::frame },
    { "m_volKnob", 931, 361, 50, 50, "vol", P::below, W::round },
    { "m_toneKnob", 863, 330, 50, 50, "", P::none, W::round },
    { "tone", 823, 349, 40, 12, "tone", P::at, W::none },
    { "m_susKnob", 998, 166, 50, 50, "sus.", P::below, W::round },
    { "m_modKnob", 973, 88, 50, 50, "mod.", P::below, W::round },
    { "m_pickupSelector", 975, 312, 17, 26, "", P::none, W::none },
    { "pickup", 960, 299, 47, 12, "pickup", P::at, W::none },
    { "m_tensionKnob", 327, 337, 40, 40, "", P::none, W::round },
    { "tension", 258, 351, 48, 12, "tension", P::at, W::none },
    { "m_resonanceKnob", 327, 371, 40, 40, "", P::none, W::round },
    { "resonance", 256, 386, 50, 12, "resonance", P::at, W::none },
    { "m_attackVolKnob", 834, 70, 40, 40, "", P::none, W::round },
    { "attack vol", 876, 72, 58, 12, "attack vol", P::at, W::none },
    { "m_pmMixKnob", 834, 118, 40, 40, "", P::none, W::round },
    { "P.M. mix", 876, 120, 58, 12, "P.M. mix", P::at, W::none },
    { "m_mutingPedal", 864, 197, 30, 100, "", P::none, W::frame },
    { "muting", 850, 185, 58, 12, "muting", P::at, W::none },
    { "m_whammyBar", 738, 283, 215, 81, "", P::none, W::none },
    { "whammy", 738, 366, 60, 12, "whammy", P::at, W::none },
    { "m_vibSpeedSlider", 4, 357, 138, 25, "", P::none, W::slot },
    { "vib. speed", 4, 345, 100, 12, "vib. speed", P::at, W::none },
    { "m_vibDepthSlider", 4, 396, 138, 25, "", P::none, W::slot },
    { "vib. depth", 4, 384, 100, 12, "vib. depth", P::at, W::none },
    { "m_strumSpeedSlider", 182, 418, 138, 25, "", P::none, W::slot },
    { "strum speed", 182, 406, 140, 12, "strumming speed", P::at, W::none },
    { "m_pmPressureSlider", 903, 233, 93, 25, "", P::none, W::slot },
    { "P.M. pressure", 903, 221, 64, 12, "P.M. pressure", P::at, W::none },
    { "m_keyboard", 168, 486, 896, 71, "", P::none, W::frame },
    { "m_pitchWheel", 100, 493, 30, 51, "", P::none, W::frame },
    { "bend", 94, 545, 40, 11, "bend", P::at, W::none },
    { "m_modWheel", 130, 493, 30, 51, "", P::none, W::frame },
    { "mod", 128, 545, 36, 11, "mod", P::at, W::none },
    { "bend range", 8, 479, 82, 12, "bend range", P::at, W::none },
    { "m_bendUpDisplay", 16, 495, 29, 16, "", P::none, W::frame },
    { "m_bendDownDisplay", 16, 533, 29, 16, "", P::none, W::frame },
    { "up", 16, 512, 29, 10, "up", P::at, W::none },
    { "down", 16, 522, 29, 10, "down", P::at, W::none },
    { "strings", 196, 70, 235, 14, "string mix", P::at, W::none },
    { "str.7 vol", 194, 87, 19, 100, "7", P::below, W::slot },
    { "str.6 vol", 229, 87, 19, 100, "6", P::below, W::slot },
    { "str.5 vol", 265, 87, 19, 100, "5", P::below, W::slot },
    { "str.4 vol", 301, 87, 19, 100, "4", P::below, W::slot },
    { "str.3 vol", 338, 87, 19, 100, "3", P::below, W::slot },
    { "str.2 vol", 375, 87, 19, 100, "2", P::below, W::slot },
    { "str.1 vol", 412, 87, 19, 100, "1", P::below, W::slot },
    { "m_masterVolKnob", 116, 83, 40, 40, "", P::none, W::round },
    { "master vol.", 104, 71, 64, 12, "master vol.", P::at, W::none },
    { "m_pitchKnob", 116, 135, 40, 40, "", P::none, W::round },
    { "pitch", 104, 124, 64, 11, "pitch", P::at, W::none },
    { "m_masterTuneKnob", 116, 178, 40, 40, "", P::none, W::round },
    { "master tune", 104, 219, 64, 11, "master tune", P::at, W::none },
    { "vib. cc", 20, 313, 30, 11, "vib.", P::at, W::none },
    { "fret", 130, 291, 32, 11, "fret", P::at, W::none },
};

// The effect rack page, 1075 x 557: the title band, the effect names on the left (from y 138),
// the slot column (from x 220, y 109), the captions over the go-back button, the bypass switch
// and the two name bars, and the preset column on the right (897, 90).
constexpr LayoutRow rackPage[] = {
    { "title", 330, 10, 415, 50, "EFFECT RACK", P::title, W::none },
    { "names caption", 8, 116, 186, 16, "effects", P::at, W::none },
    { "names", 1, 136, 199, 420, "", P::none, W::frame },
    { "slots", 218, 107, 656, 449, "", P::none, W::frame },
    { "slots hint", 218, 300, 656, 20, "drag an effect name here to add it", P::inside, W::none },
    { "slots hint 2", 218, 318, 656, 20, "drag a slot back to the names to remove it", P::inside, W::none },
    { "bypass caption", 230, 70, 97, 12, "all effects", P::at, W::none },
    { "patch caption", 623, 70, 95, 12, "patch", P::at, W::none },
    { "preset caption", 729, 70, 95, 12, "preset", P::at, W::none },
    { "presets caption", 897, 72, 177, 14, "presets", P::at, W::none },
    { "presets", 895, 88, 179, 468, "", P::none, W::frame },
};

// Effect panels, 617 wide (WahX 616), in panel pixels: the bounds of each panel's controls, with
// the parameter name over each knob. The on/off switch carries its own "on" caption.
constexpr LayoutRow panelAMPfixed[] = {
    { "type label", 92, 12, 123, 13, "", P::none, W::frame },
    { "on/off", 34, 71, 38, 33, "", P::none, W::none },
    { "Drive", 95, 62, 40, 40, "drive", P::above, W::round },
    { "Low Gain", 159, 62, 40, 40, "low gain", P::above, W::round },
    { "Mid Freq", 224, 62, 40, 40, "mid freq", P::above, W::round },
    { "Mid Gain", 288, 62, 40, 40, "mid gain", P::above, W::round },
    { "High Gain", 352, 62, 40, 40, "high gain", P::above, W::round },
    { "Presence", 417, 62, 40, 40, "presence", P::above, W::round },
    { "Level", 481, 62, 40, 40, "level", P::above, W::round },
};

constexpr LayoutRow panelBassGuy[] = {
    { "on/off", 67, 60, 50, 29, "", P::none, W::none },
    { "Bass", 158, 21, 60, 60, "bass", P::above, W::round },
    { "Mid Freq", 229, 21, 60, 60, "mid freq", P::above, W::round },
    { "Mid", 300, 21, 60, 60, "mid", P::above, W::round },
    { "Treble", 370, 21, 60, 60, "treble", P::above, W::round },
    { "Presence", 441, 21, 60, 60, "presence", P::above, W::round },
    { "Volume", 512, 21, 60, 60, "volume", P::above, W::round },
};

constexpr LayoutRow panelBigBuff[] = {
    { "on/off", 47, 29, 38, 33, "", P::none, W::none },
    { "Level", 207, 23, 38, 38, "level", P::above, W::round },
    { "Tone", 341, 23, 38, 38, "tone", P::above, W::round },
    { "Sustain", 467, 23, 38, 38, "sustain", P::above, W::round },
};

constexpr LayoutRow panelBoost[] = {
    { "on/off", 39, 33, 38, 33, "", P::none, W::none },
    { "Bottom Gain", 135, 23, 48, 48, "bottom gain", P::above, W::round },
    { "Low Freq.", 225, 23, 48, 48, "low freq.", P::above, W::round },
    { "Low Gain", 287, 23, 48, 48, "low gain", P::above, W::round },
    { "High Freq.", 375, 23, 48, 48, "high freq.", P::above, W::round },
    { "High Gain", 437, 23, 48, 48, "high gain", P::above, W::round },
    { "Level", 529, 23, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelBrit800[] = {
    { "on/off", 29, 61, 25, 33, "", P::none, W::none },
    { "Gain", 75, 51, 48, 48, "gain", P::above, W::round },
    { "Low", 151, 51, 48, 48, "low", P::above, W::round },
    { "Mid", 228, 51, 48, 48, "mid", P::above, W::round },
    { "High", 304, 51, 48, 48, "high", P::above, W::round },
    { "Presence", 380, 51, 48, 48, "presence", P::above, W::round },
    { "Lead Gain", 457, 51, 48, 48, "lead gain", P::above, W::round },
    { "Level", 533, 51, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelCabinets[] = {
    { "label 1", 57, 38, 138, 17, "", P::none, W::frame },
    { "label 2", 317, 38, 138, 17, "", P::none, W::frame },
    { "label 3", 57, 113, 138, 17, "", P::none, W::frame },
    { "label 4", 317, 113, 138, 17, "", P::none, W::frame },
    { "phase 1", 117, 60, 60, 29, "phase", P::below, W::none },
    { "phase 2", 377, 60, 60, 29, "phase", P::below, W::none },
    { "phase 3", 117, 135, 60, 29, "phase", P::below, W::none },
    { "phase 4", 377, 135, 60, 29, "phase", P::below, W::none },
    { "delay 1", 263, 24, 40, 40, "delay", P::left, W::round },
    { "delay 2", 523, 24, 40, 40, "delay", P::left, W::round },
    { "vol 1", 202, 55, 40, 40, "vol", P::below, W::round },
    { "pan 1", 263, 55, 40, 40, "pan", P::right, W::round },
    { "vol 2", 461, 55, 40, 40, "vol", P::below, W::round },
    { "pan 2", 523, 55, 40, 40, "pan", P::right, W::round },
    { "delay 3", 263, 99, 40, 40, "delay", P::left, W::round },
    { "delay 4", 523, 99, 40, 40, "delay", P::left, W::round },
    { "vol 3", 202, 130, 40, 40, "vol", P::below, W::round },
    { "pan 3", 263, 130, 40, 40, "pan", P::right, W::round },
    { "vol 4", 461, 130, 40, 40, "vol", P::below, W::round },
    { "pan 4", 523, 130, 40, 40, "pan", P::right, W::round },
    { "cab 1", 8, 38, 46, 12, "cab 1", P::at, W::none },
    { "cab 2", 268, 38, 46, 12, "cab 2", P::at, W::none },
    { "cab 3", 8, 113, 46, 12, "cab 3", P::at, W::none },
    { "cab 4", 268, 113, 46, 12, "cab 4", P::at, W::none },
};

constexpr LayoutRow panelChorus[] = {
    { "Sync", 159, 25, 23, 30, "sync", P::above, W::none },
    { "Stereo", 213, 25, 23, 30, "stereo", P::above, W::none },
    { "on/off", 25, 26, 50, 29, "", P::none, W::none },
    { "Speed", 121, 26, 25, 25, "speed", P::above, W::round },
    { "Depth", 300, 26, 25, 25, "depth", P::above, W::round },
    { "Delay", 378, 26, 25, 25, "delay", P::above, W::round },
    { "Mix", 456, 26, 25, 25, "mix", P::above, W::round },
    { "Level", 557, 26, 25, 25, "level", P::above, W::round },
};

constexpr LayoutRow panelCompressor[] = {
    { "on/off", 28, 36, 38, 33, "", P::none, W::none },
    { "SC Low-cut", 101, 43, 33, 33, "sc low-cut", P::above, W::round },
    { "SC High-cut", 151, 43, 33, 33, "sc high-cut", P::above, W::round },
    { "SC Peak-freq", 200, 43, 33, 33, "sc peak-freq", P::above, W::round },
    { "SC Peak-Q", 239, 43, 33, 33, "sc peak-q", P::above, W::round },
    { "SC Peak-gain", 279, 43, 33, 33, "sc peak-gain", P::above, W::round },
    { "Lookahead", 332, 43, 33, 33, "lookahead", P::above, W::round },
    { "Thr.", 380, 43, 33, 33, "thr.", P::above, W::round },
    { "Ratio", 429, 43, 33, 33, "ratio", P::above, W::round },
    { "Attack", 477, 43, 33, 33, "attack", P::above, W::round },
    { "Release", 525, 43, 33, 33, "release", P::above, W::round },
    { "Level", 572, 43, 33, 33, "level", P::above, W::round },
};

constexpr LayoutRow panelDriveSound[] = {
    { "Drive", 206, 20, 48, 48, "drive", P::above, W::round },
    { "Tone", 321, 20, 48, 48, "tone", P::above, W::round },
    { "Level", 434, 20, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelEq12[] = {
    { "on/off", 28, 36, 38, 33, "", P::none, W::none },
    { "81", 90, 43, 33, 33, "81", P::above, W::round },
    { "132", 130, 43, 33, 33, "132", P::above, W::round },
    { "217", 170, 43, 33, 33, "217", P::above, W::round },
    { "324", 210, 43, 33, 33, "324", P::above, W::round },
    { "445", 250, 43, 33, 33, "445", P::above, W::round },
    { "534", 290, 43, 33, 33, "534", P::above, W::round },
    { "647", 330, 43, 33, 33, "647", P::above, W::round },
    { "798", 370, 43, 33, 33, "798", P::above, W::round },
    { "1k", 410, 43, 33, 33, "1k", P::above, W::round },
    { "2k", 450, 43, 33, 33, "2k", P::above, W::round },
    { "2.9k", 490, 43, 33, 33, "2.9k", P::above, W::round },
    { "6k", 530, 43, 33, 33, "6k", P::above, W::round },
    { "level", 572, 43, 33, 33, "level", P::above, W::round },
};

constexpr LayoutRow panelFlanger[] = {
    { "Sync", 159, 25, 23, 30, "sync", P::above, W::none },
    { "Stereo", 213, 25, 23, 30, "stereo", P::above, W::none },
    { "on/off", 25, 26, 50, 29, "", P::none, W::none },
    { "Speed", 121, 26, 25, 25, "speed", P::above, W::round },
    { "Depth", 270, 26, 25, 25, "depth", P::above, W::round },
    { "Delay", 342, 26, 25, 25, "delay", P::above, W::round },
    { "Feedback", 413, 26, 25, 25, "feedback", P::above, W::round },
    { "Mix", 485, 26, 25, 25, "mix", P::above, W::round },
    { "Level", 557, 26, 25, 25, "level", P::above, W::round },
};

constexpr LayoutRow panelFullOD[] = {
    { "", 127, 17, 45, 45, "", P::above, W::none },
    { "Drive", 205, 21, 47, 47, "drive", P::above, W::round },
    { "Tone", 320, 21, 47, 47, "tone", P::above, W::round },
    { "Level", 434, 21, 47, 47, "level", P::above, W::round },
};

constexpr LayoutRow panelFuzzFuzz[] = {
    { "Volume", 168, 25, 38, 38, "volume", P::above, W::round },
    { "Fuzz", 488, 25, 38, 38, "fuzz", P::above, W::round },
};

constexpr LayoutRow panelHammerMetal[] = {
    { "Dist", 211, 27, 40, 40, "dist", P::above, W::round },
    { "Low", 300, 27, 40, 40, "low", P::above, W::round },
    { "High", 392, 27, 40, 40, "high", P::above, W::round },
    { "Level", 483, 27, 40, 40, "level", P::above, W::round },
};

constexpr LayoutRow panelMainTank[] = {
    { "Dist", 133, 27, 40, 40, "dist", P::above, W::round },
    { "Low", 209, 27, 40, 40, "low", P::above, W::round },
    { "Mid Freq", 285, 27, 40, 40, "mid freq", P::above, W::round },
    { "Mid", 363, 27, 40, 40, "mid", P::above, W::round },
    { "High", 440, 27, 40, 40, "high", P::above, W::round },
    { "Level", 514, 27, 40, 40, "level", P::above, W::round },
};

constexpr LayoutRow panelMetalBall[] = {
    { "on/off", 33, 108, 29, 36, "", P::none, W::none },
    { "Drive", 82, 98, 50, 50, "drive", P::above, W::round },
    { "Low Gain", 148, 98, 50, 50, "low gain", P::above, W::round },
    { "Mid Freq", 201, 98, 50, 50, "mid freq", P::above, W::round },
    { "Mid Gain", 254, 98, 50, 50, "mid gain", P::above, W::round },
    { "High Gain", 305, 98, 50, 50, "high gain", P::above, W::round },
    { "Presence", 359, 98, 50, 50, "presence", P::above, W::round },
    { "Boom", 425, 98, 50, 50, "boom", P::above, W::round },
    { "Ultrahigh", 475, 98, 50, 50, "ultrahigh", P::above, W::round },
    { "Level", 539, 98, 50, 50, "level", P::above, W::round },
};

constexpr LayoutRow panelOctave[] = {
    { "on/off", 47, 29, 38, 33, "", P::none, W::none },
    { "Voice 1", 183, 22, 48, 48, "voice 1", P::above, W::round },
    { "Mix 1", 267, 22, 48, 48, "mix 1", P::above, W::round },
    { "Voice 2", 351, 22, 48, 48, "voice 2", P::above, W::round },
    { "Mix 2", 435, 22, 48, 48, "mix 2", P::above, W::round },
    { "Level", 519, 22, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelOverDrive[] = {
    { "on/off", 47, 29, 38, 33, "", P::none, W::none },
    { "Drive", 228, 22, 48, 48, "drive", P::above, W::round },
    { "Level", 408, 22, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelPeq[] = {
    { "on/off", 3, 28, 50, 29, "", P::none, W::none },
    { "freq", 70, 29, 25, 25, "freq", P::above, W::round },
    { "gain", 108, 29, 25, 25, "gain", P::above, W::round },
    { "Q", 145, 29, 25, 25, "Q", P::above, W::round },
    { "freq", 200, 29, 25, 25, "freq", P::above, W::round },
    { "gain", 238, 29, 25, 25, "gain", P::above, W::round },
    { "Q", 275, 29, 25, 25, "Q", P::above, W::round },
    { "freq", 330, 29, 25, 25, "freq", P::above, W::round },
    { "gain", 368, 29, 25, 25, "gain", P::above, W::round },
    { "Q", 405, 29, 25, 25, "Q", P::above, W::round },
    { "freq", 460, 29, 25, 25, "freq", P::above, W::round },
    { "gain", 498, 29, 25, 25, "gain", P::above, W::round },
    { "Q", 535, 29, 25, 25, "Q", P::above, W::round },
    { "level", 584, 29, 25, 25, "level", P::above, W::round },
};

constexpr LayoutRow panelPhaser[] = {
    { "Sync", 159, 25, 23, 30, "sync", P::above, W::none },
    { "Stereo", 213, 25, 23, 30, "stereo", P::above, W::none },
    { "on/off", 25, 26, 50, 29, "", P::none, W::none },
    { "Speed", 121, 26, 25, 25, "speed", P::above, W::round },
    { "Depth", 270, 26, 25, 25, "depth", P::above, W::round },
    { "Feedback", 324, 26, 25, 25, "feedback", P::above, W::round },
    { "Freq", 378, 26, 25, 25, "freq", P::above, W::round },
    { "Freq Width", 431, 26, 25, 25, "freq width", P::above, W::round },
    { "Mix", 485, 26, 25, 25, "mix", P::above, W::round },
    { "Level", 557, 26, 25, 25, "level", P::above, W::round },
};

constexpr LayoutRow panelPingPong[] = {
    { "on/off", 53, 31, 38, 33, "", P::none, W::none },
    { "Sync", 151, 37, 23, 30, "sync", P::above, W::none },
    { "Time", 185, 27, 40, 40, "time", P::above, W::round },
    { "Feedback", 242, 27, 40, 40, "feedback", P::above, W::round },
    { "Low-cut", 312, 27, 40, 40, "low-cut", P::above, W::round },
    { "High-cut", 367, 27, 40, 40, "high-cut", P::above, W::round },
    { "Rate", 432, 27, 40, 40, "rate", P::above, W::round },
    { "Depth", 482, 27, 40, 40, "depth", P::above, W::round },
    { "Mix", 540, 27, 40, 40, "mix", P::above, W::round },
};

constexpr LayoutRow panelPitchPedal[] = {
    { "on/off", 47, 29, 38, 33, "", P::none, W::none },
    { "Level", 205, 22, 48, 48, "level", P::above, W::round },
    { "Low", 301, 22, 48, 48, "low", P::above, W::round },
    { "High", 397, 22, 48, 48, "high", P::above, W::round },
    { "Pedal", 493, 22, 48, 48, "pedal", P::above, W::round },
};

constexpr LayoutRow panelReverb[] = {
    { "on/off", 47, 27, 38, 33, "", P::none, W::none },
    { "Room Size", 175, 31, 30, 30, "room size", P::above, W::round },
    { "Damping", 275, 31, 30, 30, "damping", P::above, W::round },
    { "Width", 376, 31, 30, 30, "width", P::above, W::round },
    { "Mix", 478, 31, 30, 30, "mix", P::above, W::round },
};

constexpr LayoutRow panelScreamer[] = {
    { "on/off", 47, 29, 38, 33, "", P::none, W::none },
    { "Drive", 205, 22, 48, 48, "drive", P::above, W::round },
    { "Tone", 320, 22, 48, 48, "tone", P::above, W::round },
    { "Level", 434, 22, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelStepper[] = {
    { "on/off", 37, 33, 38, 33, "", P::none, W::none },
    { "pan depth", 184, 73, 24, 24, "pan depth", P::below, W::round },
    { "clock", 45, 147, 24, 24, "clock", P::below, W::round },
    { "vol depth", 185, 168, 24, 24, "vol depth", P::below, W::round },
    { "filter Q", 101, 263, 24, 24, "Q", P::below, W::round },
    { "filter freq", 142, 263, 24, 24, "freq", P::below, W::round },
    { "filter depth", 185, 263, 24, 24, "depth", P::below, W::round },
    { "pan chart", 251, 36, 324, 79, "pan", P::inside, W::frame },
    { "vol chart", 251, 126, 324, 79, "volume", P::inside, W::frame },
    { "filter chart", 251, 216, 324, 79, "filter", P::inside, W::frame },
};

constexpr LayoutRow panelSuperDrunk[] = {
    { "Drive", 206, 20, 48, 48, "drive", P::above, W::round },
    { "Tone", 321, 20, 48, 48, "tone", P::above, W::round },
    { "Level", 434, 20, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelTalker[] = {
    { "on/off", 44, 26, 38, 33, "", P::none, W::none },
    { "LFO Sync", 232, 33, 23, 30, "lfo sync", P::above, W::none },
    { "Pedal", 145, 13, 45, 45, "pedal", P::above, W::round },
    { "LFO Depth", 305, 27, 33, 33, "lfo depth", P::above, W::round },
    { "LFO Speed", 383, 27, 33, 33, "lfo speed", P::above, W::round },
    { "Mix", 461, 27, 33, 33, "mix", P::above, W::round },
    { "Level", 539, 27, 33, 33, "level", P::above, W::round },
};

constexpr LayoutRow panelTapDelay[] = {
    { "on/off", 30, 30, 38, 33, "", P::none, W::none },
    { "sync", 33, 155, 23, 30, "sync", P::above, W::none },
    { "mix", 542, 28, 40, 40, "mix", P::above, W::round },
    { "rate", 542, 94, 40, 40, "rate", P::above, W::round },
    { "depth", 542, 160, 40, 40, "depth", P::above, W::round },
    { "time 1", 83, 47, 40, 40, "time", P::above, W::round },
    { "feedback 1", 153, 47, 40, 40, "feedback", P::above, W::round },
    { "low-cut 1", 242, 47, 40, 40, "low-cut", P::above, W::round },
    { "high-cut 1", 316, 47, 40, 40, "high-cut", P::above, W::round },
    { "pan 1", 397, 47, 40, 40, "pan", P::above, W::round },
    { "level 1", 471, 47, 40, 40, "level", P::above, W::round },
    { "time 2", 83, 109, 40, 40, "", P::none, W::round },
    { "feedback 2", 153, 109, 40, 40, "", P::none, W::round },
    { "low-cut 2", 242, 109, 40, 40, "", P::none, W::round },
    { "high-cut 2", 316, 109, 40, 40, "", P::none, W::round },
    { "pan 2", 397, 109, 40, 40, "", P::none, W::round },
    { "level 2", 471, 109, 40, 40, "", P::none, W::round },
    { "time 3", 83, 165, 40, 40, "", P::none, W::round },
    { "feedback 3", 153, 165, 40, 40, "", P::none, W::round },
    { "low-cut 3", 242, 165, 40, 40, "", P::none, W::round },
    { "high-cut 3", 316, 165, 40, 40, "", P::none, W::round },
    { "pan 3", 397, 165, 40, 40, "", P::none, W::round },
    { "level 3", 471, 165, 40, 40, "", P::none, W::round },
    { "tap 1", 8, 72, 70, 12, "tap 1", P::at, W::none },
    { "tap 2", 8, 123, 70, 12, "tap 2", P::at, W::none },
    { "tap 3", 8, 192, 70, 12, "tap 3", P::at, W::none },
};

constexpr LayoutRow panelTenderRev[] = {
    { "on/off", 57, 44, 50, 29, "", P::none, W::none },
    { "Volume", 201, 19, 50, 50, "volume", P::above, W::round },
    { "Treble", 277, 19, 50, 50, "treble", P::above, W::round },
    { "Mid Freq", 354, 19, 50, 50, "mid freq", P::above, W::round },
    { "Middle", 431, 19, 50, 50, "middle", P::above, W::round },
    { "Bass", 507, 19, 50, 50, "bass", P::above, W::round },
};

constexpr LayoutRow panelTremolo[] = {
    { "Sync", 159, 25, 23, 30, "sync", P::above, W::none },
    { "Stereo", 211, 25, 23, 30, "stereo", P::above, W::none },
    { "on/off", 25, 26, 50, 29, "", P::none, W::none },
    { "Speed", 121, 27, 25, 25, "speed", P::above, W::round },
    { "Depth", 325, 27, 25, 25, "depth", P::above, W::round },
    { "Shape", 427, 27, 25, 25, "shape", P::above, W::round },
    { "Level", 557, 27, 25, 25, "level", P::above, W::round },
};

constexpr LayoutRow panelUtility[] = {
    { "on/off", 39, 33, 38, 33, "", P::none, W::none },
    { "Left Delay", 143, 23, 48, 48, "left delay", P::above, W::round },
    { "Left Vol.", 208, 23, 48, 48, "left vol.", P::above, W::round },
    { "Right Delay", 296, 23, 48, 48, "right delay", P::above, W::round },
    { "Right Vol.", 361, 23, 48, 48, "right vol.", P::above, W::round },
    { "Width", 446, 23, 48, 48, "width", P::above, W::round },
    { "Level", 529, 23, 48, 48, "level", P::above, W::round },
};

constexpr LayoutRow panelVoc30[] = {
    { "on/off", 52, 65, 50, 29, "", P::none, W::none },
    { "Normal", 148, 39, 48, 48, "normal", P::above, W::round },
    { "Brilliant", 204, 39, 48, 48, "brilliant", P::above, W::round },
    { "Low", 268, 39, 48, 48, "low", P::above, W::round },
    { "Mid Freq", 321, 39, 48, 48, "mid freq", P::above, W::round },
    { "Mid", 370, 39, 48, 48, "mid", P::above, W::round },
    { "High", 421, 39, 48, 48, "high", P::above, W::round },
    { "Level", 484, 39, 48, 48, "level", P::above, W::round },
    { "Presence", 539, 39, 48, 48, "presence", P::above, W::round },
};

constexpr LayoutRow panelWahWah[] = {
    { "on/off", 44, 24, 38, 33, "", P::none, W::none },
    { "LFO Sync", 154, 31, 23, 30, "lfo sync", P::above, W::none },
    { "Pedal", 227, 25, 33, 33, "pedal", P::above, W::round },
    { "LFO Depth", 305, 25, 33, 33, "lfo depth", P::above, W::round },
    { "LFO Speed", 383, 25, 33, 33, "lfo speed", P::above, W::round },
    { "Mix", 461, 25, 33, 33, "mix", P::above, W::round },
    { "Level", 539, 25, 33, 33, "level", P::above, W::round },
};

constexpr LayoutRow panelWahX[] = {
    { "type label", 326, 12, 123, 13, "", P::none, W::frame },
    { "on/off", 27, 38, 38, 33, "", P::none, W::none },
    { "env peak", 132, 48, 25, 25, "peak", P::above, W::round },
    { "env depth", 165, 48, 25, 25, "depth", P::above, W::round },
    { "env", 128, 20, 66, 12, "envelope", P::at, W::none },
    { "lfo sync", 200, 57, 26, 11, "", P::none, W::none },
    { "lfo speed", 232, 48, 25, 25, "speed", P::above, W::round },
    { "lfo depth", 269, 48, 25, 25, "depth", P::above, W::round },
    { "lfo", 200, 20, 96, 12, "LFO", P::at, W::none },
    { "min", 355, 44, 40, 40, "min", P::above, W::round },
    { "max", 416, 44, 40, 40, "max", P::above, W::round },
    { "q", 475, 44, 40, 40, "Q", P::above, W::round },
    { "pedal", 548, 10, 60, 80, "", P::none, W::none },
};

// The WahX's type pictures, 227 x 48, drawn at (320, 32) of the panel with the Min, Max and Q
// knobs (40 x 40 at panel x 355, 416 and 475, y 44) over their lower part: each picture carries
// the three captions in its top strip, above the knobs.
constexpr LayoutRow wahPicture[] = {
    { "min", 27, 1, 56, 11, "min", P::at, W::none },
    { "max", 88, 1, 56, 11, "max", P::at, W::none },
    { "Q", 147, 1, 56, 11, "Q", P::at, W::none },
};

// The settings window, 662 x 401, in window pixels: names for the values the settings page sets.
// The buttons and the three boxes carry their own texts; each slider's value shows under its right end.
constexpr LayoutRow settingsWindow[] = {
    { "title", 231, 6, 200, 30, "SETTINGS", P::title, W::none },
    { "chord groove", 410, 56, 200, 25, "", P::none, W::slot },
    { "sample start groove", 410, 106, 200, 25, "", P::none, W::slot },
    { "buffer groove", 410, 155, 200, 25, "", P::none, W::slot },
    { "legato groove", 410, 204, 200, 25, "", P::none, W::slot },
    { "light groove", 410, 252, 200, 25, "", P::none, W::slot },
    { "threshold38", 212, 64, 140, 16, "picking noise thr.", P::at, W::none },
    { "threshold39", 212, 91, 140, 16, "muting thr.", P::at, W::none },
    { "threshold40", 212, 133, 140, 16, "softer thr.", P::at, W::none },
    { "threshold41", 212, 160, 140, 16, "tapping thr.", P::at, W::none },
    { "sustainCheckBox", 212, 203, 140, 16, "sustain at start", P::at, W::none },
    { "chordSlider", 410, 81, 136, 16, "chord detection", P::at, W::none },
    { "sampleStartSlider", 410, 131, 136, 16, "sample start", P::at, W::none },
    { "bufferSizeSlider", 410, 180, 136, 16, "disk buffer", P::at, W::none },
    { "legatoSlider", 410, 229, 136, 16, "legato release", P::at, W::none },
    { "lightSlider", 410, 279, 136, 16, "page light", P::at, W::none },
    { "resampleField", 63, 193, 97, 16, "sample quality", P::at, W::none },
    { "scaleField", 63, 251, 97, 16, "window size", P::at, W::none },
};

// The loops window, 719 x 467, in window pixels: the heading (the close button sits in it), the
// frames of the two lists with their column captions, and the well of the preview buttons.
constexpr LayoutRow loopsWindow[] = {
    { "heading", 8, 6, 703, 34, "", P::none, W::frame },
    { "title", 259, 8, 200, 30, "LOOPS", P::title, W::none },
    { "groupScrollList", 26, 63, 265, 337, "", P::none, W::frame },
    { "loopScrollList", 299, 63, 398, 379, "", P::none, W::frame },
    { "groups", 56, 47, 128, 13, "GROUPS", P::at, W::none },
    { "group rating", 186, 47, 86, 13, "RATING", P::at, W::none },
    { "loops", 303, 47, 222, 13, "LOOPS", P::at, W::none },
    { "loop rating", 525, 47, 86, 13, "RATING", P::at, W::none },
    { "bpm", 611, 47, 68, 13, "BPM", P::at, W::none },
    { "preview", 22, 402, 258, 44, "", P::none, W::frame },
};

constexpr Layout all[] = {
    { "/setting_bg.png", "SETTINGS", settingsWindow },
    { "/loopswindow.png", "LOOPS", loopsWindow },
    { "/bg.png", "", playingPage, true },
    { "/effect_bg.png", "", rackPage },
    { "/effect_bg_AMP_fixed.png", "AMP", panelAMPfixed },
    { "/effect_bg_BassGuy.png", "BassGuy", panelBassGuy },
    { "/effect_bg_BigBuff.png", "BigBuff", panelBigBuff },
    { "/effect_bg_Boost.png", "Booster", panelBoost },
    { "/effect_bg_Brit800.png", "Brit800", panelBrit800 },
    { "/effect_bg_Cabinets.png", "Cabinets", panelCabinets },
    { "/effect_bg_Chorus.png", "Chorus", panelChorus },
    { "/effect_bg_Compressor.png", "Compressor", panelCompressor },
    { "/effect_bg_DriveSound.png", "DriveSound", panelDriveSound },
    { "/effect_bg_Eq12.png", "EQ12", panelEq12 },
    { "/effect_bg_Flanger.png", "Flanger", panelFlanger },
    { "/effect_bg_FullOD.png", "FullOD", panelFullOD },
    { "/effect_bg_FuzzFuzz.png", "FuzzFuzz", panelFuzzFuzz },
    { "/effect_bg_HammerMetal.png", "HammerMetal", panelHammerMetal },
    { "/effect_bg_MainTank.png", "MainTank", panelMainTank },
    { "/effect_bg_MetalBall.png", "MetalBall", panelMetalBall },
    { "/effect_bg_Octave.png", "Octave", panelOctave },
    { "/effect_bg_OverDrive.png", "Overdrive", panelOverDrive },
    { "/effect_bg_Peq.png", "PEQ", panelPeq },
    { "/effect_bg_Phaser.png", "Phaser", panelPhaser },
    { "/effect_bg_PingPong.png", "Ping Pong Delay", panelPingPong },
    { "/effect_bg_Pitch.png", "Pitch", panelPitchPedal },
    { "/effect_bg_Reverb.png", "Reverb", panelReverb },
    { "/effect_bg_Screamer.png", "Screamer", panelScreamer },
    { "/effect_bg_Stepper.png", "Stepper", panelStepper },
    { "/effect_bg_SuperDrunk.png", "SuperDrunk", panelSuperDrunk },
    { "/effect_bg_Talker.png", "Talker", panelTalker },
    { "/effect_bg_TapDelay.png", "Tap Delay", panelTapDelay },
    { "/effect_bg_TenderRev.png", "TenderRev", panelTenderRev },
    { "/effect_bg_Tremolo.png", "Tremolo", panelTremolo },
    { "/effect_bg_Utility.png", "Utility", panelUtility },
    { "/effect_bg_Voc30.png", "Voc30", panelVoc30 },
    { "/effect_bg_WahWah.png", "Wahwah", panelWahWah },
    { "/effect_bg_WahX.png", "WahX", panelWahX },
    { "/effect_wah_base_bg.png", "", wahPicture },
    { "/effect_wah_slash_bg.png", "", wahPicture },
    { "/effect_wah_10_bg.png", "", wahPicture },
    { "/effect_wah_46_bg.png", "", wahPicture },
    { "/effect_wah_47_bg.png", "", wahPicture },
    { "/effect_wah_fuzz_bg.png", "", wahPicture },
    { "/effect_wah_morley_bg.png", "", wahPicture },
};
} // namespace

std::span<const Layout> layouts() noexcept
{
    return all;
}

namespace
{
/** The layouts of the panels whose control table is filled: made from the table's rows, once. */
struct PanelTableLayouts
{
    PanelTableLayouts()
    {
        for (const auto* table : gvn::panels::panelTables())
        {
            if (table->rows.empty())
                continue;
            auto& rows = storage.emplace_back();
            for (const auto& row : table->rows)
                if (row.caption[0] != 0 || row.well != Well::none || row.kind == gvn::panels::ControlKind::artwork)
                    rows.push_back ({ row.caption, row.x, row.y, row.width, row.height, row.caption, row.place, row.well });
            made.push_back ({ table->background, table->effectName, rows });
        }
    }

    std::deque<std::vector<LayoutRow>> storage;
    std::vector<Layout> made;
};

const PanelTableLayouts& panelTableLayouts()
{
    static const PanelTableLayouts layouts;
    return layouts;
}
} // namespace

Area captionArea (const LayoutRow& row) noexcept
{
    const float x = (float) row.x, y = (float) row.y, w = (float) row.width, h = (float) row.height;
    switch (row.place)
    {
        case CaptionPlace::none: return {};
        case CaptionPlace::at:
        case CaptionPlace::title: return { x, y, w, h };
        case CaptionPlace::inside: return { x, y + 3.0f, w, 14.0f };
        case CaptionPlace::below: return { x - 16.0f, y + h + 1.0f, w + 32.0f, 12.0f };
        // Clear of a knob well's top tick, which reaches a fifth of the knob above it.
        case CaptionPlace::above: return { x - 16.0f, y - 12.0f - h * 0.1f, w + 32.0f, 11.0f };
        case CaptionPlace::left: return { x - 60.0f, y + h * 0.5f - 6.0f, 58.0f, 12.0f };
        case CaptionPlace::right: return { x + w + 2.0f, y + h * 0.5f - 6.0f, 58.0f, 12.0f };
    }
    return {};
}

float captionHeight (const LayoutRow& row) noexcept
{
    switch (row.place)
    {
        case CaptionPlace::at: return row.height < 11 ? (float) row.height : 11.0f;
        case CaptionPlace::title: return (float) row.height * 0.55f;
        case CaptionPlace::inside: return 11.0f;
        case CaptionPlace::none: return 0.0f;
        default: return 10.0f;
    }
}

const Layout* layoutFor (std::string_view imageName) noexcept
{
    // A panel's own control table, once filled, is what its background shows.
    for (const auto& layout : panelTableLayouts().made)
        if (imageName == layout.image)
            return &layout;
    for (const auto& layout : all)
        if (imageName == layout.image)
            return &layout;
    return nullptr;
}
} // namespace gvn::resources
