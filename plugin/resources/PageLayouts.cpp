#include "PageLayouts.h"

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
    { "logo", 424, 14, 224, 56, "GORVANTH", P::title, W::none },
    { "m_levelMeterLeft", 19, 0, 411, 23, "", P::none, W::frame },
    { "m_levelMeterRight", 645, 0, 411, 23, "", P::none, W::frame },
    { "m_neck", 180, 205, 720, 92, "", P::none, W::neck },
    { "m_chordLabel", 462, 180, 162, 37, "chord", P::above, W::frame },
    { "m_volKnob", 931, 361, 50, 50, "vol", P::below, W::round },
    { "m_toneKnob", 863, 330, 50, 50, "", P::none, W::round },
    { "tone", 823, 349, 40, 12, "tone", P::at, W::none },
    { "m_susKnob", 998, 166, 50, 50, "sus.", P::below, W::round },
    { "m_modKnob", 973, 88, 50, 50, "mod.", P::below, W::round },
    { "m_pickupSelector", 975, 312, 17, 26, "", P::none, W::frame },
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

// The effect rack page, 1075 x 557: a header band, the chain area and the panel area.
constexpr LayoutRow rackPage[] = {
    { "title", 424, 14, 224, 56, "EFFECTS", P::title, W::none },
    { "chain", 20, 96, 1035, 60, "effect chain", P::inside, W::frame },
    { "slots", 20, 170, 1035, 370, "effects", P::inside, W::frame },
};

constexpr Layout all[] = {
    { "/bg.png", "", playingPage },
    { "/effect_bg.png", "", rackPage },
};
} // namespace

std::span<const Layout> layouts() noexcept
{
    return all;
}

const Layout* layoutFor (std::string_view imageName) noexcept
{
    for (const auto& layout : all)
        if (imageName == layout.image)
            return &layout;
    return nullptr;
}
} // namespace gvn::resources
