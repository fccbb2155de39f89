// The rack page of the real editors on a private Xvfb, driven with real X input (the X server's
// test extension): the instrument's rack page opened from the playing page's effects button,
// "Reverb" dragged into the chain and out again while the chain is rendered, bypass-all, and
// the effects-only plug-in hosted through JUCE's VST3 hosting with its stereo-in switch.
// Screenshots go to build/gui-snapshots for review.
#include "EditorDialogs.h"
#include "EditorSettingsFiles.h"
#include "PluginHosting.h"
#include "PlayingPage.h"
#include "ProcessorTestSupport.h"
#include "RackEffectPage.h"
#include "RackEffectSystem.h"
#include "RackEffectUI.h"
#include "RackTestSupport.h"
#include "ResourceManifest.h"
#include "ResourcesPool.h"
#include "ScreenGrab.h"
#include "VorlakEditor.h"
#include "WahXPanel.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace gvn::plugintest;
using editortest::clickScreen;
using editortest::dragScreen;
using editortest::grabScreen;
using editortest::meanDifference;
using editortest::pointerButton;
using editortest::pointerTo;
using guitest::pumpUntil;
using guitest::pumpUntilPostedMessagesRan;
using guitest::pumpUntilSeen;
using guitest::waitUntilShown;
using guitest::writeSnapshot;

namespace
{
const bool display = guitest::useXDisplay ({ "1400x800x24" });

struct RackWindow : guitest::WindowTest
{
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        deadline = guitest::Deadline (540.0);   // this program's CTest limit is 600 s
        editortest::writeWindowTestSettings();
    }
};

/** What the rack puts out for a click at its input: left channel, `seconds` at the plug-in's
    rate, run through the plug-in's chain in the sampler's 16-frame blocks as its audio thread
    runs it (edits are taken over at the block starts). */
std::vector<float> renderClick (EffectRack::RackEffectSystem& rack, double seconds)
{
    static AlignedScratchArena arena (4 << 20);
    const int frames = (int) (seconds * rack.getPreparedRate());
    std::vector<float> out ((size_t) frames);
    float left[16], right[16];
    EffectRack::PlayPosition position;
    for (int start = 0; start < frames; start += 16)
    {
        for (int i = 0; i < 16; ++i)
            left[i] = right[i] = start + i == 0 ? 0.8f : 0.0f;
        rack.process (left, right, nullptr, nullptr, 16, arena, false, position);
        for (int i = 0; i < 16 && start + i < frames; ++i)
            out[(size_t) (start + i)] = left[i];
    }
    return out;
}

/** The energy after the first 50 ms: a tail only an effect can make. */
double tailEnergy (const std::vector<float>& x, double rate)
{
    double e = 0.0;
    for (size_t i = (size_t) (0.05 * rate); i < x.size(); ++i)
        e += (double) x[i] * x[i];
    return e;
}

int countInChain (EffectRack::RackEffectSystem& rack, int typeID)
{
    const auto chain = rack.readChain();
    int n = 0;
    for (int i = 0; i < chain.count; ++i)
        n += chain.entries[(size_t) i]->getTypeID() == typeID ? 1 : 0;
    return n;
}

/** Mean brightness of an image area. */
double brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();
    return sum / (double) area.getWidth() / (double) area.getHeight();
}

constexpr int reverbType = 123492;

/** The plug-in's editor in a window at the screen's top left. */
std::unique_ptr<VorlakEditor> openEditor (VorlakPlugin& plugin)
{
    std::unique_ptr<VorlakEditor> editor (dynamic_cast<VorlakEditor*> (plugin.createEditor()));
    if (editor == nullptr)
        return editor;
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    return editor;
}

/** A loaded plug-in whose rack holds `chain` (indices in system), its editor in a window and
    its playing page asked to open the rack page; `page` stays null if any step failed. */
struct OpenedRack
{
    std::unique_ptr<VorlakPlugin> plugin;
    std::unique_ptr<VorlakEditor> editor;
    PlayingPageBase* page = nullptr;
};

OpenedRack openRackWith (const std::vector<int>& chain)
{
    OpenedRack r;
    r.plugin = makeLoaded();
    if (r.plugin == nullptr)
        return r;
    r.plugin->getRack().replaceChain (chain);
    r.editor = openEditor (*r.plugin);
    if (r.editor == nullptr)
        return r;
    r.page = dynamic_cast<PlayingPageBase*> (r.editor->getPlayingPage());
    if (r.page != nullptr)
        r.page->openEffectRackPage (false);
    return r;
}
} // namespace

TEST_F (RackWindow, EffectsButtonOpensTheRackAndReverbGoesInAndOutWithRealDrags)
{
    auto plugin = makeLoaded();
    ASSERT_NE (plugin, nullptr);
    auto& rack = plugin->getRack();
    rack.replaceChain ({});

    auto editor = openEditor (*plugin);
    ASSERT_NE (editor, nullptr);
    auto* page = dynamic_cast<PlayingPageBase*> (editor->getPlayingPage());
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (waitUntilShown (*editor, deadline));
    ASSERT_TRUE (pumpUntil ([&] { return editor->action.base().getNumRunning() == 0; }, deadline)) << "the intro never ended";

    const auto origin = editor->getScreenPosition();
    ASSERT_TRUE (clickScreen (origin + page->m_effectsButton.getBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return page->m_rackPage != nullptr && editor->action.base().getNumRunning() == 0; }, deadline))
        << "the effects button opened no rack page";
    auto& rackPage = *page->m_rackPage;
    editor->getPeer()->performAnyPendingRepaintsNow();
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-empty.png");

    const double rate = rack.getPreparedRate();
    ASSERT_GT (rate, 0.0);
    const double dryTail = tailEnergy (renderClick (rack, 0.5), rate);
    EXPECT_LT (dryTail, 1.0e-9) << "an empty chain passes the click alone";

    // "Reverb" from the name list into the column, with the real pointer.
    auto& names = *rackPage.bus.nameList;
    RackEffectNameListItem* reverb = nullptr;
    for (auto& item : names.items)
        if (item->typeID == reverbType)
            reverb = item.get();
    ASSERT_NE (reverb, nullptr);
    const auto from = reverb->getScreenBounds().getCentre();
    const auto to = rackPage.bus.slotViewport->getScreenBounds().getCentre();
    ASSERT_TRUE (dragScreen (from, to - from, 12));
    ASSERT_TRUE (pumpUntil ([&] { return countInChain (rack, reverbType) == 1; }, deadline)) << "the drag added no Reverb";
    ASSERT_TRUE (pumpUntil ([&] { return rackPage.bus.slotList->slots.size() == 1u && editor->action.base().getNumRunning() == 0; }, deadline));
    editor->getPeer()->performAnyPendingRepaintsNow();
    EXPECT_EQ (rackPage.bus.slotList->slots[0]->effect->getTypeID(), reverbType);
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-reverb.png");

    const double wetTail = tailEnergy (renderClick (rack, 0.5), rate);
    EXPECT_GT (wetTail, 1.0e-4) << "the Reverb is heard: the click gets a tail";

    // Bypass-all, clicked: the column is shaded. Compared with the column as the screen shows it
    // once it shows what the editor draws there (as bright, within 5 %).
    const juce::Rectangle<int> slotArea (230, 115, 600, 40);
    juce::Image before;
    ASSERT_TRUE (pumpUntilSeen ([&] {
        before = grabScreen (editor->getScreenBounds());
        const double drawn = brightness (editor->createComponentSnapshot (editor->getLocalBounds()), slotArea);
        return std::abs (brightness (before, slotArea) - drawn) < 0.05 * drawn + 0.005;
    }, deadline)) << "the screen never showed the Reverb's slot";
    ASSERT_TRUE (clickScreen (rackPage.bypassAllSwitch.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return plugin->parameter (49).value.load() == 1.0f; }, deadline));
    // The screen shows the shade once the window has been repainted.
    juce::Image shaded;
    EXPECT_TRUE (pumpUntilSeen ([&] {
        shaded = grabScreen (editor->getScreenBounds());
        return brightness (shaded, slotArea) < brightness (before, slotArea) * 0.7;
    }, deadline)) << "the column is not shaded";
    writeSnapshot (shaded, "rack-page-bypassed.png");
    ASSERT_TRUE (clickScreen (rackPage.bypassAllSwitch.getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return plugin->parameter (49).value.load() == 0.0f; }, deadline));

    // Out again: the slot dragged over the name list.
    auto& slot = *rackPage.bus.slotList->slots[0];
    const auto grip = slot.getScreenPosition() + juce::Point<int> (628, slot.getHeight() - 6);
    const auto drop = names.getParentComponent()->getScreenBounds().getCentre();
    ASSERT_TRUE (dragScreen (grip, drop - grip, 12));
    ASSERT_TRUE (pumpUntil ([&] { return countInChain (rack, reverbType) == 0; }, deadline)) << "the drag out left the Reverb in";
    EXPECT_TRUE (pumpUntil ([&] { return rackPage.bus.slotList->slots.empty(); }, deadline));
    renderClick (rack, 0.1);   // the takeover of the removal
    EXPECT_LT (tailEnergy (renderClick (rack, 0.5), rate), 1.0e-9) << "dry again";

    // Six effects put in from outside (a preset): the column follows.
    for (int type : { 123477, 123481, 123482, 123489, 123484, reverbType })
        rack.insertEffect (type, 99);
    ASSERT_TRUE (pumpUntil ([&] { return rackPage.bus.slotList->slots.size() == 6 && editor->action.base().getNumRunning() == 0; }, deadline));
    editor->getPeer()->performAnyPendingRepaintsNow();
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-six-effects.png");

    // The go-back button closes the page.
    ASSERT_NE (rackPage.closeButton, nullptr);
    ASSERT_TRUE (clickScreen (rackPage.closeButton->getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return page->m_rackPage == nullptr; }, deadline));
    editor.reset();
}

TEST_F (RackWindow, ValuePopUpFollowsAKnobDragOnTheReverbPanel)
{
    auto [plugin, editor, page] = openRackWith ({ 3 * (reverbType - 123476) });
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (pumpUntil ([&] {
        return page->m_rackPage != nullptr && page->m_rackPage->bus.slotList->slots.size() == 1 && editor->action.base().getNumRunning() == 0;
    }, deadline)) << "the rack page never showed the Reverb's slot";
    auto& slot = *page->m_rackPage->bus.slotList->slots[0];
    ASSERT_NE (slot.getPanel(), nullptr);
    BitmapKnob* knob = nullptr;
    for (auto* c : static_cast<juce::Component*> (slot.getPanel())->getChildren())
        if (knob == nullptr)
            knob = dynamic_cast<BitmapKnob*> (c);
    ASSERT_NE (knob, nullptr) << "the Reverb panel has knobs";

    const float value = knob->m_value;
    auto* manager = page->m_rackPage->bus.getSmallDisplayManager();
    // Through the window's peer, one step at a time (the knob measures the pointer, which X input
    // queued all at once would have moved to its end before the knob saw the first step).
    guitest::WindowMouse mouse { *editor };
    mouse.dragBy (editor->getLocalPoint (knob, knob->getLocalBounds().getCentre()), { 0, value > 0.5f ? 60 : -60 }, 6);
    EXPECT_NE (knob->m_value, value) << "the drag moved the knob";
    EXPECT_TRUE (pumpUntil ([&] { return manager->getCurrentDisplay() == nullptr; }, deadline)) << "the pop-up faded at the release";
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-knob-dragged.png");
    editor.reset();
}

namespace
{
/** How much a lit word's red glows in an image area: the mean excess of red over the other two. */
double redness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            sum += std::max (0.0, p.getFloatRed() - 0.5 * (p.getFloatGreen() + p.getFloatBlue()));
        }
    return sum / (double) area.getWidth() / (double) area.getHeight();
}

/** The red glow of the upper and the lower half of a picture, inside its 6-pixel margin (the
    panel's own colour around the selector's well). */
std::pair<double, double> halvesOf (const juce::Image& image)
{
    const int w = image.getWidth() - 12, h = image.getHeight() - 12;
    return { redness (image, { 6, 6, w, h / 2 }), redness (image, { 6, 6 + h - h / 2, w, h / 2 }) };
}
} // namespace

TEST_F (RackWindow, FullODSelectorFollowsDragsSlowOrQuickAndTheWheelAndShowsWhatTheHostReads)
{
    constexpr int fullODType = 123499;
    auto [plugin, editor, page] = openRackWith ({ 3 * (fullODType - 123476) });
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return page->m_rackPage != nullptr && page->m_rackPage->bus.slotList->slots.size() == 1; }, 10.0));
    auto& slot = *page->m_rackPage->bus.slotList->slots[0];
    auto* panel = dynamic_cast<TablePanel*> (slot.getPanel());
    ASSERT_NE (panel, nullptr);
    BitmapKnob* selector = nullptr;
    for (const auto& c : panel->getControls())
        if (c.row == &panel->table.rows[1])
            selector = dynamic_cast<BitmapKnob*> (c.component.get());
    ASSERT_NE (selector, nullptr);
    auto& hplp = plugin->parameter (slot.effect->getParamIndex (1));
    const auto isHP = [&] { return ParamConversion::choiceIndex (hplp.value.load(), hplp.numChoices()) == 1; };
    ASSERT_FALSE (isHP()) << "the default is LP";
    ASSERT_TRUE (pumpUntil ([&] { return selector->isShowing() && editor->getPeer() != nullptr; }, 5.0));

    // What the panel draws at the selector and what the screen shows there: the lit word is the
    // host's, HP above, LP below (the brighter half of the picture).
    const auto litHalf = [] (const juce::Image& image)
    {
        const auto [upper, lower] = halvesOf (image);
        return upper > 2.0 * lower + 0.005 ? 0 : lower > 2.0 * upper + 0.005 ? 1 : -1;
    };
    const auto expectShows = [&] (bool hp)
    {
        EXPECT_EQ (selector->m_value < 0.5f, hp);
        EXPECT_EQ (selector->m_frameView.frameIndexFor (selector->m_frameView.m_value), hp ? 0 : 1);
        const int lit = hp ? 0 : 1;
        // The selector's picture prints its two words (the strip's caption, in frame order):
        // the word of the frame shown is the host's text of the parameter.
        const auto* strip = gvn::resources::find ("/effect_switch_lphp.png");
        ASSERT_NE (strip, nullptr);
        const auto words = juce::StringArray::fromTokens (strip->caption, " ", "");
        ASSERT_EQ (words.size(), 2);
        EXPECT_EQ (words[selector->m_frameView.frameIndexFor (selector->m_frameView.m_value)], hplp.textFunction (hplp.current()))
            << "the picture lights the word the host reads";
        EXPECT_EQ (hplp.textFunction (hplp.current()), hp ? "HP" : "LP");
        EXPECT_EQ (litHalf (panel->createComponentSnapshot (selector->getBounds(), true, 1.0f)), lit)
            << (hp ? "HP" : "LP") << " is the lit word of the picture";
        // The X server may lag a repaint behind: wait until the screen shows it.
        const auto area = selector->getScreenBounds();
        EXPECT_TRUE (pumpUntil ([&] { return litHalf (grabScreen (area)) == lit; }, 5.0))
            << "the screen lights " << (hp ? "HP" : "LP");
        writeSnapshot (grabScreen (area.expanded (40, 24)), juce::String ("panel-FullOD-selector-") + (hp ? "HP" : "LP") + ".png");
    };
    expectShows (false);

    const auto centre = selector->getScreenBounds().getCentre();
    const auto press = [&]
    {
        ASSERT_TRUE (editortest::pointerTo (centre));
        ASSERT_TRUE (editortest::pointerButton (true));
        ASSERT_TRUE (pumpUntil ([&] { return selector->isMouseButtonDown(); }, 5.0)) << "the press reached the selector";
    };
    const auto release = [&]
    {
        ASSERT_TRUE (editortest::pointerButton (false));
        ASSERT_TRUE (pumpUntil ([&] { return ! selector->isMouseButtonDown(); }, 5.0));
    };

    // A real drag of a few pixels: upwards HP, as the lever points, downwards LP. The parameter
    // follows while the button is still held.
    for (int by : { -8, 8 })
    {
        SCOPED_TRACE (by);
        const bool wasHP = isHP();
        press();
        ASSERT_TRUE (editortest::pointerTo (centre + juce::Point<int> (0, by)));
        EXPECT_TRUE (pumpUntil ([&] { return isHP() != wasHP; }, 5.0)) << "the drag moved the selector";
        release();
        EXPECT_EQ (isHP(), by < 0) << "the release leaves it there";
        ASSERT_TRUE (pumpUntil ([&] { return selector->m_value == (isHP() ? 0.0f : 1.0f); }, 2.0));
        expectShows (by < 0);
    }

    const auto hplpIndex = slot.effect->getParamIndex (1);
    const auto changes = [&] { return plugin->parameter (hplpIndex).changeCount.load(); };

    // A click without a drag leaves it (knobs have no click action).
    press();
    release();
    editor->deliverPendingNotifications();
    EXPECT_FALSE (isHP()) << "a click does not flip it";
    EXPECT_EQ (selector->m_value, 1.0f);

    // The wheel, without a key: each notch (JUCE's 50/256 on X) moves it by the knobs' wheel step
    // 0.3 times the notch, down lowers it (towards HP), up raises it; the parameter's update after
    // each notch leaves the steps adding up.
    const float notch = 50.0f / 256.0f;
    float expected = 1.0f;
    const auto wheel = [&] (bool up)
    {
        const auto count = changes();
        ASSERT_TRUE (editortest::pointerTo (centre));
        ASSERT_TRUE (editortest::pointerWheel (up));
        ASSERT_TRUE (pumpUntil ([&] { return changes() != count; }, 5.0)) << "the wheel reached the selector";
        editor->deliverPendingNotifications();
        expected = juce::jlimit (0.0f, 1.0f, expected + (up ? notch : -notch) * 0.3f);
        EXPECT_NEAR (selector->m_value, expected, 1.0e-5f);
        EXPECT_EQ (isHP(), expected < 0.5f) << expected;
    };
    {
        SCOPED_TRACE ("wheel");
        wheel (true);
        EXPECT_EQ (selector->m_value, 1.0f) << "up at the top end stays there";
        for (int k = 1; k <= 9; ++k)
            wheel (false);
        EXPECT_TRUE (isHP()) << "nine notches down cross the middle";
        expectShows (true);
        wheel (true);
        expectShows (false);
        while (expected < 1.0f)
            wheel (true);
    }

    // A slow drag: 1-pixel pointer events 50 ms apart, the parameter's update delivered after each
    // (the editor's 20 ms timer would have run), at the scale of a display 2160 pixels tall (this
    // display's 800 would carry it past the middle in one pixel). Each pixel moves it by
    // 500 / 2160 and the steps add up: the third pixel crosses the middle.
    selector->m_invScreenHeight = 1.0f / 2160.0f;
    ASSERT_EQ (selector->m_sensitivity, 500.0f);
    const float perPixel = selector->m_sensitivity / 2160.0f;
    guitest::WindowMouse mouse { *editor };
    mouse.time = juce::Time::currentTimeMillis() + 60000;   // after every real event of this test
    const auto at = editor->getLocalPoint (selector, selector->getLocalBounds().getCentre());
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    const auto slowDrag = [&] (int direction)
    {
        SCOPED_TRACE (direction < 0 ? "slow drag up" : "slow drag down");
        mouse.time += 2000;
        mouse.send (at, {});
        mouse.send (at, held);
        const float start = selector->m_value;
        auto p = at;
        for (int k = 1; k <= 5; ++k)
        {
            mouse.time += 30;   // 50 ms after the previous event
            mouse.send (p += juce::Point<int> (0, direction), held);
            editor->deliverPendingNotifications();
            // Upwards (negative y) lowers it: the drag is reversed.
            const float want = juce::jlimit (0.0f, 1.0f, start + (float) (direction * k) * perPixel);
            EXPECT_NEAR (selector->m_value, want, 1.0e-4f) << k << " pixels";
            EXPECT_EQ (isHP(), want < 0.5f) << k << " pixels";
        }
        mouse.send (p, {});
        editor->deliverPendingNotifications();
    };
    plugin->setParameterValue (hplpIndex, true, true, 0.0f);   // from "LP", whatever came before
    editor->deliverPendingNotifications();
    ASSERT_EQ (selector->m_value, 1.0f);
    slowDrag (-1);
    EXPECT_TRUE (isHP());
    expectShows (true);

    // A click without a drag at HP leaves it too: it sends nothing.
    const auto count = changes();
    mouse.time += 2000;
    mouse.click (at);
    editor->deliverPendingNotifications();
    EXPECT_EQ (changes(), count);
    EXPECT_TRUE (isHP());
    EXPECT_EQ (selector->m_value, 0.0f);

    plugin->setParameterValue (hplpIndex, true, true, 1.0f);   // from "HP", whatever came before
    editor->deliverPendingNotifications();
    ASSERT_EQ (selector->m_value, 0.0f);
    slowDrag (1);
    EXPECT_FALSE (isHP());
    expectShows (false);
    editor.reset();
}

namespace
{
/** The spread of luminance in an image area: 0 for an even surface, large where words stand. */
float luminanceSpread (const juce::Image& image, juce::Rectangle<int> area)
{
    float darkest = 1.0f, lightest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const float l = 0.299f * p.getFloatRed() + 0.587f * p.getFloatGreen() + 0.114f * p.getFloatBlue();
            darkest = std::min (darkest, l);
            lightest = std::max (lightest, l);
        }
    return lightest - darkest;
}
} // namespace

TEST_F (RackWindow, RackPageCoversTheMetersAndShowsTheColumnsHintOnlyWhileItIsEmpty)
{
    auto [plugin, editor, page] = openRackWith ({});
    ASSERT_NE (page, nullptr);
    auto& rack = plugin->getRack();
    ASSERT_TRUE (pumpUntil ([&] { return page->m_rackPage != nullptr && page->m_rackPage->isShowing(); }, 10.0));
    auto& rackPage = *page->m_rackPage;
    auto& list = *rackPage.bus.slotList;
    const auto pageShot = [&] { return rackPage.createComponentSnapshot (rackPage.getLocalBounds(), true, 1.0f); };

    // The playing page's meters, lit by a loud output, stay under the rack page's title band: the
    // screen there shows what the rack page draws.
    const auto lightMeters = [&]
    {
        for (auto* meter : { &page->m_levelMeterLeft, &page->m_levelMeterRight })
            meter->flashStep (1.0f);
        return page->m_levelMeterLeft.shownLevel > 0.5f && page->m_levelMeterRight.shownLevel > 0.5f;
    };
    ASSERT_TRUE (pumpUntil (lightMeters, 5.0)) << "the meters light";
    const auto origin = rackPage.getScreenPosition();
    for (const juce::Rectangle<int> band : { juce::Rectangle<int> (330, 10, 100, 13), juce::Rectangle<int> (645, 10, 100, 13) })
    {
        SCOPED_TRACE (band.toString());
        const auto drawn = pageShot().getClippedImage (band);
        double difference = 0.0;
        const bool same = pumpUntil ([&]
        {
            lightMeters();
            const auto shown = grabScreen (band + origin);
            difference = meanDifference (shown, drawn, shown.getBounds());
            return difference < 8.0;
        }, 3.0);
        EXPECT_TRUE (same) << "the title band shows a meter: difference " << difference;
    }
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-empty-meters-lit.png");

    // The empty column shows its hint.
    const juce::Rectangle<int> hintLine (330, 303, 430, 14);
    EXPECT_GT (luminanceSpread (pageShot(), hintLine), 0.2f) << "the hint is printed";

    // Slots 76 (Ping Pong Delay), 118 (AMP) and 70 (FullOD) high: the 3-pixel gap after the
    // second falls on the middle of the hint's first line. It shows the column's even well.
    for (int type : { 123490, 123481, 123499 })
        rack.insertEffect (type, 99);
    ASSERT_TRUE (pumpUntil ([&] { return list.slots.size() == 3; }, 5.0));
    const auto firstBottom = rackPage.getLocalPoint (&list, juce::Point<int> (0, list.slots[1]->getBottom())).y;
    const auto secondTop = rackPage.getLocalPoint (&list, juce::Point<int> (0, list.slots[2]->getY())).y;
    ASSERT_GE (secondTop - firstBottom, 2);
    ASSERT_TRUE (firstBottom >= 303 && secondTop <= 317) << "the gap " << firstBottom << ".." << secondTop << " crosses the hint's line";
    const juce::Rectangle<int> gap (330, firstBottom, 430, secondTop - firstBottom);
    const auto shot = pageShot();
    EXPECT_LT (luminanceSpread (shot, gap), 0.08f) << "words show between the slots";
    writeSnapshot (shot, "rack-page-two-slots.png");
    editor.reset();
}

TEST_F (RackWindow, LearnFromAPedalBoxOnTheRackShowsTheLearnPageAboveTheRack)
{
    constexpr int wahXType = 123495;
    auto [plugin, editor, page] = openRackWith ({});
    ASSERT_NE (page, nullptr);
    auto& rack = plugin->getRack();
    ASSERT_NE (rack.insertInstance (wahXType, 0), nullptr);
    ASSERT_TRUE (pumpUntil ([&] {
        return page->m_rackPage != nullptr && page->m_rackPage->bus.slotList->slots.size() == 1 && editor->action.base().getNumRunning() == 0;
    }, deadline));
    auto& rackPage = *page->m_rackPage;
    auto* panel = dynamic_cast<WahXEffectGlut*> (rackPage.bus.slotList->slots[0]->getPanel());
    ASSERT_NE (panel, nullptr);

    // The controller box's "LEARN" item, as its menu hands it over.
    panel->controllerBox.menuChosen (VorlakCtrlBox::learnItem);
    auto* learn = page->getLearnPage();
    ASSERT_NE (learn, nullptr);
    EXPECT_EQ (learn->parameterIndex, panel->controllerBox.parameterIndex);
    ASSERT_TRUE (pumpUntil ([&] { return editor->action.base().getNumRunning() == 0; }, deadline));

    // Above the rack page: the prompt is what the page shows and what a press there reaches.
    const auto prompt = learn->window.getBounds();
    auto* hit = page->getComponentAt (prompt.getCentre());
    EXPECT_TRUE (hit == learn || learn->isParentOf (hit)) << "the press would reach " << (hit != nullptr ? typeid (*hit).name() : "nothing");
    const auto rackThere = rackPage.createComponentSnapshot (prompt, true, 1.0f);
    const auto promptOnScreen = prompt + page->getScreenPosition();
    juce::Image shown;
    double difference = 0.0;
    EXPECT_TRUE (pumpUntilSeen ([&] {
        shown = grabScreen (editor->getScreenBounds());
        difference = meanDifference (shown.getClippedImage (promptOnScreen - editor->getScreenPosition()), rackThere, rackThere.getBounds());
        return difference > 20.0;
    }, guitest::Deadline (60.0))) << "the screen shows the rack page where the prompt stands: difference " << difference;
    writeSnapshot (shown, "rack-page-midi-learn.png");

    ASSERT_TRUE (clickScreen (promptOnScreen.getCentre()));
    EXPECT_TRUE (pumpUntil ([&] { return page->getLearnPage() == nullptr; }, deadline)) << "a press on the prompt closes it";
    editor.reset();
}

TEST_F (RackWindow, EveryPanelShowsInTheRealEditorAndARealKnobDragChangesItsSound)
{
    auto [plugin, editor, page] = openRackWith ({});
    ASSERT_NE (page, nullptr);
    auto& rack = plugin->getRack();
    ASSERT_TRUE (pumpUntil ([&] { return page->m_rackPage != nullptr && editor->action.base().getNumRunning() == 0; }, deadline));
    auto& bus = page->m_rackPage->bus;

    int panels = 0;
    for (const auto* table : gvn::panels::panelTables())
    {
        SCOPED_TRACE (table->effectName);
        ASSERT_FALSE (table->rows.empty()) << "the panel has its control table";
        ++panels;
        // Instance 2 alone in the chain, every switch of it on, the knob to drag at half way.
        rack.replaceChain ({});
        rack.insertInstance (table->typeID, 0);
        auto* effect = rack.insertInstance (table->typeID, 1);
        ASSERT_NE (effect, nullptr);
        rack.removeEffect (0);
        for (const auto& row : table->rows)
            if (row.kind == gvn::panels::ControlKind::toggle)
                plugin->setParameterValue (effect->getParamIndex (row.param), true, true, 1.0f);
        const auto* knobRow = racktest::soundKnobOf (*table);
        ASSERT_NE (knobRow, nullptr);
        plugin->setParameterValue (effect->getParamIndex (knobRow->param), true, true, 0.5f);
        ASSERT_TRUE (pumpUntil ([&] {
            return bus.slotList->slots.size() == 1 && bus.slotList->slots[0]->effect == effect && editor->action.base().getNumRunning() == 0;
        }, deadline));
        auto& slot = *bus.slotList->slots[0];
        auto* panel = dynamic_cast<TablePanel*> (slot.getPanel());
        ASSERT_NE (panel, nullptr);

        // The X server may show a repaint late on a busy machine: look again until the screen shows
        // what the slot draws. A bright body (the Chorus's blue) differs from the slot's own
        // drawing by about 16 through the screen's colour path alone; a blank or missing panel
        // differs by far more.
        juce::Image shown;
        double difference = 0.0;
        pumpUntilSeen ([&] {
            shown = grabScreen (slot.getScreenBounds());
            difference = meanDifference (shown, slot.createComponentSnapshot (slot.getLocalBounds(), true, 1.0f), shown.getBounds());
            return difference < 24.0;
        }, deadline);
        writeSnapshot (shown, "panel-" + juce::String (table->effectName).removeCharacters (" ") + ".png");
        EXPECT_LT (difference, 24.0) << "the screen shows the panel";

        const auto before = racktest::renderSine (rack);
        juce::Component* knob = nullptr;
        for (const auto& c : panel->getControls())
            if (c.row == knobRow)
                knob = c.component.get();
        ASSERT_NE (knob, nullptr);
        // Through the window's peer, one step at a time, with the pointer really moved (the knob
        // measures the pointer, not the event).
        guitest::WindowMouse mouse { *editor };
        mouse.dragBy (editor->getLocalPoint (knob, knob->getLocalBounds().getCentre()), { 0, -90 }, 9);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (effect->paramValue (knobRow->param) - 0.5f) > 0.1f; }, deadline))
            << "the drag turned " << knobRow->caption;
        const auto after = racktest::renderSine (rack);
        if (racktest::soundFollowsKnobs (table->typeID))
        {
            EXPECT_GT (racktest::rmsOf (after, &before), 0.02 * racktest::rmsOf (before)) << knobRow->caption;
        }
    }
    EXPECT_EQ (panels, gvn::panels::numPanelTypes);
    editor.reset();
}

//==============================================================================
namespace
{
/** Runs the message loop until the screen shows what `editor` draws over each of `areas`
    (editor coordinates), or the deadline has passed; the largest last difference in `difference`. */
bool screenShowsTheEditor (VorlakEditor& editor, const std::vector<juce::Rectangle<int>>& areas,
                           const guitest::Deadline& deadline, double& difference)
{
    return pumpUntilSeen ([&] {
        difference = 0.0;
        for (const auto& area : areas)
        {
            const auto drawn = editor.createComponentSnapshot (area, true, 1.0f);
            const auto shown = grabScreen (area + editor.getScreenPosition());
            difference = std::max (difference, meanDifference (shown, drawn, shown.getBounds()));
        }
        return difference < 8.0;
    }, deadline);
}

/** The editor on its rack page with `types` in the chain, every slot shown and every transition
    run, and the window quiet: the playing page's refresh tick under the rack page is stopped
    (here it repaints part of the page at every tick, and every picture JUCE puts on the screen
    brings a completion event from the server, which would wake the loop). `page` stays null if
    any step failed. */
OpenedRack openRackShowing (std::initializer_list<int> types, const guitest::Deadline& deadline)
{
    auto r = openRackWith ({});
    if (r.page == nullptr)
        return r;
    for (int type : types)
        r.plugin->getRack().insertEffect (type, 99);
    auto* page = r.page;
    auto* editor = r.editor.get();
    if (! waitUntilShown (*editor, deadline)
        || ! pumpUntil ([&] {
               return page->m_rackPage != nullptr && page->m_rackPage->bus.slotList->slots.size() == types.size()
                      && editor->action.base().getNumRunning() == 0;
           }, deadline))
        r.page = nullptr;
    else
        page->stopTimer();
    return r;
}
} // namespace

// The program's own message loop in these two: X events that Xlib has read into its queue wait
// there until the program hands them to JUCE, and the pointer stays where the click or the drop
// left it, so no further event comes to wake the loop.
TEST_F (RackWindow, AnAnsweredQuestionBoxLeavesNoPictureOnTheRackWithoutPointerMotion)
{
    auto [plugin, editor, page] = openRackShowing ({ 123477, reverbType }, deadline);
    ASSERT_NE (page, nullptr);
    const guitest::QueuedXEventsLeftToTheProgram leftToTheProgram;

    std::optional<int> answer;
    EditorDialogs::ask ("Save the current state as default:", "Are you sure you want to save the current state as default?",
                        [&answer] (int a) { answer = a; });
    const auto modalBox = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    ASSERT_TRUE (pumpUntil ([&] { return modalBox() != nullptr; }, deadline));
    auto* box = modalBox();
    ASSERT_TRUE (waitUntilShown (*box, deadline));
    const auto area = box->getScreenBounds() - editor->getScreenPosition();
    ASSERT_TRUE (editor->getLocalBounds().contains (area)) << "the box stands over the rack page";
    double difference = 0.0;
    ASSERT_TRUE (pumpUntilSeen ([&] {
        difference = meanDifference (grabScreen (area + editor->getScreenPosition()), editor->createComponentSnapshot (area, true, 1.0f),
                                     area.withZeroOrigin());
        return difference > 20.0;
    }, deadline)) << "the screen never showed the box";

    juce::TextButton* yes = nullptr;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Yes")
            yes = button;
    ASSERT_NE (yes, nullptr);
    ASSERT_TRUE (clickScreen (yes->getScreenBounds().getCentre()));
    juce::Component::SafePointer<juce::AlertWindow> closing (box);
    ASSERT_TRUE (pumpUntil ([&] { return answer.has_value() && closing == nullptr; }, deadline)) << "the click was not taken";
    EXPECT_EQ (*answer, (int) EditorDialogs::yes);

    // The box's window is gone. JUCE waits for the server when it closes a window, which reads
    // the exposure of the page under it into Xlib's queue: the page is drawn there again all the
    // same.
    const bool shown = screenShowsTheEditor (*editor, { area }, guitest::Deadline (20.0), difference);
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-question-answered.png");
    EXPECT_TRUE (shown) << "the box's picture stays on the rack page: difference " << difference;
    editor.reset();
}

TEST_F (RackWindow, ANameDroppedAtTheColumnsBottomEdgeLandsAndLeavesNothingBehindWithoutPointerMotion)
{
    auto [plugin, editor, page] = openRackShowing ({ 123477 }, deadline);
    ASSERT_NE (page, nullptr);
    auto& rack = plugin->getRack();
    auto& bus = page->m_rackPage->bus;
    RackEffectNameListItem* reverb = nullptr;
    for (auto& item : bus.nameList->items)
        if (item->typeID == reverbType)
            reverb = item.get();
    ASSERT_NE (reverb, nullptr);
    const guitest::QueuedXEventsLeftToTheProgram leftToTheProgram;

    // "Reverb" pressed and carried to the slot column's bottom edge in steps, each taken by the
    // program before the next: the floating name follows the pointer, the drop line shows.
    const auto from = reverb->getScreenBounds().getCentre();
    const auto column = bus.slotViewport->getScreenBounds();
    const juce::Point<int> to (column.getCentreX(), column.getBottom() - 3);
    ASSERT_TRUE (pointerTo (from));
    ASSERT_TRUE (pumpUntil ([&] { return reverb->isOver; }, deadline));
    ASSERT_TRUE (pointerButton (true));
    ASSERT_TRUE (pumpUntil ([&] { return bus.movingListItem == reverb && bus.draggingName->isVisible(); }, deadline));
    const auto nameStart = bus.draggingName->getPosition();
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
    {
        const auto at = from + (to - from) * i / steps;
        ASSERT_TRUE (pointerTo (at));
        ASSERT_TRUE (pumpUntil ([&] { return bus.draggingName->getPosition() == nameStart + (at - from); }, deadline)) << "step " << i;
    }
    ASSERT_TRUE (pumpUntil ([&] { return bus.slotList->pendingInsert && bus.slotList->insertionIndex >= 0; }, deadline));
    auto& list = *bus.slotList;
    const auto nameArea = bus.draggingName->getScreenBounds() - editor->getScreenPosition();
    const int lineY = list.insertionIndex > 0 ? list.slots[(size_t) list.insertionIndex - 1]->getBottom() : 0;
    const auto lineArea = editor->getLocalArea (&list, juce::Rectangle<int> (3, lineY, list.getWidth() - 6, 3))
                              .getIntersection (editor->getLocalArea (bus.slotViewport.get(), bus.slotViewport->getLocalBounds()));
    std::vector<juce::Rectangle<int>> areas { nameArea };
    if (! lineArea.isEmpty())
        areas.push_back (lineArea);

    // The release comes in while the program waits for an answer from the server (at the edge
    // the drag's auto-repeat asks where the pointer is every 100 ms; the painting asks at every
    // frame): Xlib reads the release, which came first, into its queue along with the answer.
    ASSERT_TRUE (pointerButton (false));
    juce::ModifierKeys::getCurrentModifiersRealtime();

    EXPECT_TRUE (pumpUntil ([&] { return countInChain (rack, reverbType) == 1 && ! bus.draggingName->isVisible() && ! list.pendingInsert; },
                            guitest::Deadline (20.0)))
        << "the drop did not land";
    double difference = 0.0;
    const bool shown = screenShowsTheEditor (*editor, areas, guitest::Deadline (20.0), difference);
    writeSnapshot (grabScreen (editor->getScreenBounds()), "rack-page-dropped-at-the-bottom-edge.png");
    EXPECT_TRUE (shown) << "the floating name or the drop line stays on the screen: difference " << difference;
    editor.reset();
}

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadFxVst3 (juce::VST3PluginFormat& format)
{
    juce::String error;
    auto instance = gvn::test::loadVst3 (format, juce::File (GORVANTH_FX_VST3), 48000.0, 256, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->prepareToPlay (48000.0, 256);
    }
    return instance;
}

/** Gestures a hosted plug-in reports on one parameter. */
struct GestureLog : juce::AudioProcessorListener
{
    GestureLog (juce::AudioProcessor& p, int i) : processor (p), index (i) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { if (i == index) ++values; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { if (i == index) ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { if (i == index) ++ends; }
    juce::AudioProcessor& processor;
    const int index;
    std::atomic<int> begins { 0 }, values { 0 }, ends { 0 };
};

/** How much the switch's place on the screen looks like a picture (mean level difference). */
double differenceFrom (const juce::Image& screen, const juce::Image& picture)
{
    const auto shown = screen.getClippedImage ({ 5, 81, 92, 30 });
    return meanDifference (shown, picture.rescaled (92, 30), { 0, 0, 92, 30 });
}
} // namespace

TEST_F (RackWindow, HostedEffectsOnlyEditorOpensOnTheRackPageWithTheStereoInSwitch)
{
    juce::VST3PluginFormat format;
    auto fx = loadFxVst3 (format);
    ASSERT_NE (fx, nullptr);
    auto* stereoIn = fx->getParameters()[0];
    ASSERT_NE (stereoIn, nullptr);
    EXPECT_EQ (stereoIn->getName (100), "doubling");
    stereoIn->setValueNotifyingHost (1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShown (*editor, deadline));

    // The rack page at once: the rack background, and the stereo-in switch on where the go-back
    // button of the instrument lies (looked at until the screen shows the window drawn).
    const auto& pool = ResourcesPool::get();
    const auto showsOn = [&] (const juce::Image& screen) { return differenceFrom (screen, pool.stereo_in_dn) < differenceFrom (screen, pool.stereo_in_up); };
    const auto showsRack = [&] (const juce::Image& screen) { return meanDifference (screen, pool.effect_bg, { 330, 10, 415, 50 }) < 12.0; };
    juce::Image shown;
    EXPECT_TRUE (pumpUntilSeen ([&] { shown = grabScreen (editor->getScreenBounds()); return showsRack (shown) && showsOn (shown); }, deadline))
        << "the screen never showed the rack page's title band with the switch on (row 0 on in the state)";
    writeSnapshot (shown, "rack-page-vst3-fx.png");

    // A real click: one gesture on row 0, the switch off.
    auto log = std::make_unique<GestureLog> (*fx, 0);
    ASSERT_TRUE (clickScreen (editor->getScreenPosition() + juce::Point<int> (5 + 46, 81 + 15)));
    ASSERT_TRUE (pumpUntil ([&] { return log->ends.load() > 0; }, deadline)) << "no gesture from the click";
    EXPECT_TRUE (pumpUntilSeen ([&] { return ! showsOn (grabScreen (editor->getScreenBounds())); }, deadline)) << "the switch still shows on";
    EXPECT_EQ (log->begins.load(), 1);
    EXPECT_EQ (log->ends.load(), 1);
    EXPECT_GE (log->values.load(), 1);
    EXPECT_LT (stereoIn->getValue(), 0.5f);

    // The host moves row 0 back: the switch follows without a click.
    stereoIn->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpUntilSeen ([&] { return showsOn (grabScreen (editor->getScreenBounds())); }, deadline)) << "the switch did not follow";
    EXPECT_EQ (log->begins.load(), 1) << "following sends no gesture";
    log.reset();
    editor.reset();
    pumpUntilPostedMessagesRan (deadline);
    fx.reset();
}
