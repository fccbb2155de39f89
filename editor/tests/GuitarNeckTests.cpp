// The guitar neck, its strings and the fret slider, on a stand-in page that answers "playNote"
// (read with the argument types the plug-in reads) and "getDropAIsOn", with the real keyboard
// and keyboard state below: where a click lands, what a press, a drag and a release send and
// light, the markers and flashes of reported notes (drop-A included), the fret slider's snapping.
#include "ComponentAction.h"
#include "DisplayState.h"
#include "GuiTestSupport.h"
#include "GuitarNeck.h"
#include "ResourcesPool.h"
#include "VorlakKeyboard.h"
#include "VorlakLookAndFeel.h"

using namespace guitest;

namespace
{
using Stack = helper::DynamicMethodParamStack;
using Notes = std::vector<std::pair<int, int>>;

struct FakePage : Component
{
    Notes played;
    bool dropA = false, answersDropA = true;

    FakePage()
    {
        setBounds (0, 0, 1075, 557);
        getRawFunctor ("playNote") = [this] (Stack& s) {
            played.emplace_back ((int) s.arg<std::uint8_t> (0), (int) s.arg<std::int16_t> (1));
        };
        getRawFunctor ("getDropAIsOn") = [this] (Stack& s) {
            if (answersDropA)
                s.result<bool>() = dropA;
        };
    }

    Notes take() { auto p = std::move (played); played.clear(); return p; }
};

struct NeckTest : GuiFixture
{
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeel;
    const ResourcesPool& pool = ResourcesPool::get();
    ManualClock clock;
    FakePage page;
    ComponentAction actions;
    VorlakKeyboardState state;
    VorlakKeyboard keyboard { state };
    VorlakGuitarNeck neck { &keyboard, actions };

    NeckTest()
    {
        page.addAndMakeVisible (keyboard);
        keyboard.setBounds (168, 486, 896, 71);
        neck.placeOn (page);
    }

    juce::MouseEvent at (int x, int y) { return eventAt (neck, neck.getScreenPosition() + juce::Point<int> (x, y), button); }

    /** x, y in the neck of string s (1..7) and fret f. */
    juce::MouseEvent atFret (int s, int f) { return at ((int) ((f + 0.5f) * 524.0f / 24.0f), 2 + (int) ((s - 0.5f) * 66.0f / 7.0f)); }

    std::vector<int> litKeys() const
    {
        std::vector<int> lit;
        for (int k = 0; k < keyboard.keys.size(); ++k)
            if (keyboard.keys[k]->pressed)
                lit.push_back (k);
        return lit;
    }

    void tick (int ms)
    {
        clock.advance (ms);
        actions.base().timerCallback();
    }
};
} // namespace

//==============================================================================
TEST_F (NeckTest, PartsSitOnThePageAtTheirPlaces)
{
    EXPECT_EQ (neck.getBounds(), juce::Rectangle<int> (180, 225, 544, 66));
    EXPECT_EQ (neck.strings[0], nullptr);
    const int y[] = { 0, 224, 233, 243, 253, 263, 272, 281 };
    for (int s = 1; s <= 7; ++s)
    {
        auto* string = neck.strings[s];
        ASSERT_NE (string, nullptr);
        EXPECT_EQ (string->stringNumber, s);
        EXPECT_EQ (string->openNote, VorlakGuitarNeck::openNotes[s]);
        EXPECT_EQ (string->getBounds(), juce::Rectangle<int> (194, y[s], 704, 12));
        EXPECT_EQ (string->getParentComponent(), &page);
        EXPECT_EQ (string->marker.getParentComponent(), &page);
        EXPECT_FALSE (string->marker.isVisible() || string->flash.isVisible());
        EXPECT_FALSE (string->hitTest (5, 5)) << "clicks go through to the neck";
    }
    EXPECT_EQ (neck.fretSlider.getBounds(), juce::Rectangle<int> (358, 210, 39, 110));
    EXPECT_EQ (neck.fretSlider.m_minX, 177);
    EXPECT_EQ (neck.fretSlider.m_maxX, 701);
    EXPECT_EQ (neck.pickImage.getBounds(), juce::Rectangle<int> (836, 203, 31, 39));
    EXPECT_TRUE (neck.pickImage.getImage() == pool.guitar_pick);
    EXPECT_TRUE (neck.pickImage2.getImage() == pool.guitar_pick2);

    page.setVisible (true);
    EXPECT_EQ (page.getComponentAt (300, 250), &neck) << "strings and markers let the neck take the click";
}

TEST_F (NeckTest, MouseToStringAndFret)
{
    struct Case
    {
        int x, y, string, fret;
    };
    // 544 x 66: a fret is 21.83 px, a string row 9.43 px.
    const Case cases[] = {
        { 0, 0, 1, 0 }, { 21, 5, 1, 0 }, { 22, 5, 1, 1 }, { 523, 5, 1, 23 }, { 524, 5, 1, 24 },
        { 543, 65, 7, 24 }, { 10, 11, 1, 0 }, { 10, 12, 2, 0 }, { 10, 65, 7, 0 },
        { -30, -10, 1, 0 }, { 900, 300, 7, 24 },   // a drag outside the neck stays on its edges
    };
    for (const auto& c : cases)
    {
        const auto p = neck.positionAt ({ c.x, c.y });
        EXPECT_EQ (p.string, c.string) << c.x << "," << c.y;
        EXPECT_EQ (p.fret, c.fret) << c.x << "," << c.y;
    }

    // A neck with no size yet never divides its way out of range.
    VorlakGuitarNeck bare (nullptr, actions);
    const auto p = bare.positionAt ({ 5, 5 });
    EXPECT_TRUE (p.string >= 1 && p.string <= 7 && p.fret >= 0 && p.fret <= 24);
}

TEST_F (NeckTest, PressDragAndReleasePlayAndLightTheKeys)
{
    // One click: string 2 (open B, 59) at fret 3 plays D 62; pressing it again sends nothing.
    neck.mouseDown (atFret (2, 3));
    neck.mouseDrag (atFret (2, 3));
    EXPECT_EQ (page.take(), (Notes { { 2, 3 } }));
    EXPECT_EQ (litKeys(), (std::vector<int> { 62 }));
    neck.mouseUp (atFret (2, 3));
    EXPECT_EQ (page.take(), (Notes { { 2, -1 } }));
    EXPECT_TRUE (litKeys().empty());

    // Along string 1 from fret 3 over 4 to 5: each change releases the old fret first.
    neck.mouseDown (atFret (1, 3));
    EXPECT_EQ (litKeys(), (std::vector<int> { 67 }));
    neck.mouseDrag (atFret (1, 4));
    EXPECT_EQ (litKeys(), (std::vector<int> { 68 }));
    neck.mouseDrag (atFret (1, 5));
    EXPECT_EQ (litKeys(), (std::vector<int> { 69 }));
    neck.mouseUp (atFret (1, 5));
    EXPECT_EQ (page.take(), (Notes { { 1, 3 }, { 1, -1 }, { 1, 4 }, { 1, -1 }, { 1, 5 }, { 1, -1 } }));

    // Across two strings: the first stays held until the release, which lets go of both.
    neck.mouseDown (atFret (1, 2));
    neck.mouseDrag (atFret (3, 2));
    EXPECT_EQ (litKeys(), (std::vector<int> { 57, 66 }));
    neck.mouseUp (atFret (3, 2));
    EXPECT_EQ (page.take(), (Notes { { 1, 2 }, { 3, 2 }, { 1, -1 }, { 3, -1 } }));
    EXPECT_TRUE (litKeys().empty());

    // Releasing with nothing held sends nothing; a fret beyond the keyboard lights nothing.
    neck.mouseUp (atFret (1, 0));
    EXPECT_TRUE (page.take().empty());
    neck.strings[1]->openNote = 90;
    neck.mouseDown (atFret (1, 10));
    EXPECT_TRUE (litKeys().empty());
    EXPECT_EQ (page.take(), (Notes { { 1, 10 } }));
}

TEST_F (NeckTest, ADestroyedStringLetsGoOfItsFret)
{
    auto neck2 = std::make_unique<VorlakGuitarNeck> (&keyboard, actions);
    page.addAndMakeVisible (neck2->strings[4]);
    neck2->strings[4]->pressFret (7);
    EXPECT_EQ (litKeys(), (std::vector<int> { 57 }));
    page.take();
    neck2.reset();
    EXPECT_EQ (page.take(), (Notes { { 4, -1 } }));
    EXPECT_TRUE (litKeys().empty());
}

//==============================================================================
TEST_F (NeckTest, LowestStringFollowsTheDropATuning)
{
    struct Case
    {
        const char* what;
        bool answers, dropA;
        int key;
        const juce::Image* marker;
    };
    const Case cases[] = {
        { "standard", true, false, 35, &pool.key[11] },
        { "drop A", true, true, 33, &pool.key[9] },
        { "nobody answers", false, true, 35, &pool.key[11] },
    };
    // The markers of B and A. (Not compared with a fresh load: JUCE's image cache that would
    // hand back the same image is emptied whenever a test before this one shuts JUCE down.)
    ASSERT_EQ (std::string_view (ResourcesPool::keyNames[11]), "/key2.png");
    ASSERT_EQ (std::string_view (ResourcesPool::keyNames[9]), "/key0.png");
    ASSERT_TRUE (pool.key[11].isValid() && pool.key[9].isValid());
    ASSERT_FALSE (pool.key[11] == pool.key[9]);
    unsigned counter = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        page.answersDropA = c.answers;
        page.dropA = c.dropA;
        neck.setStringFret (7, 0, ++counter);
        auto& s7 = *neck.strings[7];
        EXPECT_TRUE (s7.marker.getImage() == *c.marker);
        s7.pressFret (0);
        EXPECT_EQ (litKeys(), (std::vector<int> { c.key }));
        s7.releaseFret();
        neck.setStringFret (7, -1, counter);
    }
    EXPECT_EQ (neck.strings[6]->openNote, 40) << "only string 7 changes";
}

TEST_F (NeckTest, ReportedNotesPopTheirMarkerAtTheFret)
{
    auto& s1 = *neck.strings[1];

    // Fret n >= 1 centres the marker at x = 189 + 22 n, the open string at 191, on the string.
    const std::pair<int, int> places[] = { { 0, 191 }, { 1, 211 }, { 12, 453 }, { 24, 717 } };
    unsigned counter = 0;
    for (auto [fret, centre] : places)
    {
        neck.setStringFret (1, fret, ++counter);
        EXPECT_EQ (s1.marker.getBounds().getCentreX(), centre) << fret;
        EXPECT_EQ (s1.marker.getBounds().getCentreY(), s1.getBounds().getCentreY()) << fret;
        EXPECT_EQ (s1.flash.getBounds(), s1.marker.getBounds());
        EXPECT_TRUE (s1.marker.getImage() == pool.key[(64 + fret) % 12]) << fret;
    }
    EXPECT_EQ (s1.pressCount, 4);

    // The pop-in ends with the marker shown; the flash only ever shows as its fading snapshot.
    tick (600);
    EXPECT_TRUE (s1.marker.isVisible());
    EXPECT_FALSE (s1.flash.isVisible());
    EXPECT_EQ (actions.base().getNumRunning(), 0);

    // The same fret with the same counter only repaints; a new counter pops it in again.
    neck.setStringFret (1, 24, counter);
    EXPECT_EQ (actions.base().getNumRunning(), 0);
    EXPECT_EQ (s1.pressCount, 4);
    neck.setStringFret (1, 24, ++counter);
    EXPECT_EQ (actions.base().getNumRunning(), 2) << "marker pop-in and flash";
    EXPECT_EQ (s1.pressCount, 5);
}

TEST_F (NeckTest, SilencedStringFadesItsMarkerUnlessANewNoteArrives)
{
    auto& s3 = *neck.strings[3];
    neck.setStringFret (3, 5, 1);
    tick (600);
    ASSERT_TRUE (s3.marker.isVisible());

    neck.setStringFret (3, -1, 1);
    EXPECT_EQ (actions.base().getNumRunning(), 1);
    EXPECT_FALSE (s3.marker.isVisible()) << "its snapshot fades";
    tick (100);
    EXPECT_FALSE (s3.marker.isVisible()) << "faded in 90 ms and hidden";

    // Falls silent, and a new note comes within the 90 ms: the newer marker stays.
    neck.setStringFret (3, 7, 2);
    tick (100);
    neck.setStringFret (3, -1, 2);
    tick (40);
    neck.setStringFret (3, 8, 3);
    tick (30);
    tick (100);
    EXPECT_TRUE (s3.marker.isVisible());
    EXPECT_TRUE (s3.marker.getImage() == pool.key[(55 + 8) % 12]);

    // A string silent already whose counter moves fades nothing (no picture of a hidden marker).
    neck.setStringFret (3, -1, 3);
    tick (100);
    const int running = actions.base().getNumRunning();
    neck.setStringFret (3, -1, 4);
    EXPECT_EQ (actions.base().getNumRunning(), running);
    EXPECT_FALSE (s3.marker.isVisible());
}

TEST_F (NeckTest, SoundingStringsVibrateSilentOnesStayStill)
{
    auto& s2 = *neck.strings[2];
    std::vector<const juce::Image*> shown;
    for (int i = 0; i < 3; ++i)
    {
        neck.setStringFret (2, 4, 1);
        shown.push_back (&s2.currentImage());
    }
    EXPECT_EQ (shown[0], &pool.str_2);
    EXPECT_EQ (shown[1], &pool.str_3);
    EXPECT_EQ (shown[2], &pool.str_2);
    neck.setStringFret (2, -1, 1);
    EXPECT_EQ (&s2.currentImage(), &pool.str_sus);

    // Strings outside 1..7 are ignored.
    const int running = actions.base().getNumRunning();
    neck.setStringFret (0, 3, 9);
    neck.setStringFret (8, 3, 9);
    neck.setStringFret (-1, 3, 9);
    EXPECT_EQ (actions.base().getNumRunning(), running);
}

//==============================================================================
TEST_F (NeckTest, FretSliderSnapsToFretPositionsAndReportsEveryStep)
{
    auto& slider = neck.fretSlider;
    std::vector<std::string> log;
    slider.m_beginFun = [&] { log.push_back ("begin"); };
    slider.m_sendFun = [&] (int f) { log.push_back (std::to_string (f)); };
    slider.m_endFun = [&] { log.push_back ("end"); };

    struct Case
    {
        int d, fret, x;
    };
    const Case cases[] = {
        { -50, 0, 2 }, { 6, 0, 2 }, { 7, 1, 19 }, { 28, 1, 19 }, { 29, 2, 41 }, { 51, 3, 63 },
        { 512, 23, 503 }, { 513, 24, 524 }, { 5000, 24, 524 },
    };
    for (const auto& c : cases)
    {
        slider.moveDraggedTo ({ 177 + c.d, 100 });
        EXPECT_EQ (log.back(), std::to_string (c.fret)) << c.d;
        EXPECT_EQ (slider.getX(), 177 + c.x) << c.d;
        EXPECT_EQ (slider.getY(), 210) << "only x moves";
    }
    slider.m_maxX = 690;
    slider.moveDraggedTo ({ 177 + 600, 0 });
    EXPECT_EQ (slider.getX(), 690) << "limited by the right edge";
    slider.m_maxX = 701;

    // The page shows a fret from elsewhere at the same places, without reporting.
    log.clear();
    for (auto [fret, x] : { std::pair (0, 179), std::pair (1, 196), std::pair (24, 701), std::pair (40, 701), std::pair (-3, 179) })
    {
        slider.showFret (fret);
        EXPECT_EQ (slider.getX(), x) << fret;
    }
    EXPECT_TRUE (log.empty());

    // A real gesture: begin, a value per drag event (also when the fret did not change), end.
    FakePointer pointer;
    slider.showFret (0);
    pointer.position = slider.getScreenPosition() + juce::Point<int> (14, 50);
    slider.mouseDown (eventAt (slider, pointer.position, button));
    for (int dx : { 2, 20, 30 })
    {
        pointer.position.x += dx;
        slider.mouseDrag (eventAt (slider, pointer.position, button));
    }
    slider.mouseUp (eventAt (slider, pointer.position));
    EXPECT_EQ (log, (std::vector<std::string> { "begin", "0", "1", "3", "end" }));
}

TEST_F (NeckTest, FretSliderTakesTheMouseOnlyOnItsHandleAndTilesItsPlane)
{
    auto& slider = neck.fretSlider;
    const std::tuple<int, int, bool> cases[] = {
        { 9, 12, true }, { 19, 103, true }, { 14, 50, true }, { 8, 50, false }, { 20, 50, false },
        { 14, 11, false }, { 14, 104, false },
    };
    for (auto [x, y, hit] : cases)
        EXPECT_EQ (slider.hitTest (x, y), hit) << x << "," << y;

    ASSERT_TRUE (pool.fret_plane.isValid());
    juce::Image img (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    {
        juce::Graphics g (img);
        slider.paintEntireComponent (g, true);
    }
    const auto& plane = pool.fret_plane;
    for (auto [x, y] : { std::pair (3, 3), std::pair (14, 60), std::pair (38, 109) })
        EXPECT_EQ (img.getPixelAt (x, y), plane.getPixelAt (x % plane.getWidth(), y % plane.getHeight())) << x << "," << y;
}
