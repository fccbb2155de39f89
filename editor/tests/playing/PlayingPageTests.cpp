// The playing page over the real plug-in, without a display: every binding of the mapping table
// against the plug-in's parameters, the layout, the refresh tick against the plug-in's display
// state, the intro and the pages laid over the page.
#include "PlayingTestSupport.h"

#include "GuiTestSupport.h"

#include <cmath>
#include <set>

using namespace playingtest;

namespace
{
// The fixture sets the real plug-in and the page against a clock the tests move by hand. Refresh
// ticks, transition steps, audio blocks and deliveries to the page each happen when a test asks
// for them, so a test can look at the state between any two.
struct PlayingPageTest : ::testing::Test
{
    // Declared first, so JUCE starts before the other members are built and shuts down after they
    // are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    guitest::ManualClock clock;
    std::unique_ptr<VorlakPlugin> plugin;
    std::unique_ptr<PageHost> host;

    void SetUp() override
    {
        plugin = std::make_unique<VorlakPlugin>();
        plugin->prepareToPlay (48000.0, 256);
        host = std::make_unique<PageHost> (*plugin, *plugin);
    }

    void TearDown() override
    {
        // The host was built on references to the plug-in, so it has to go first. Member
        // destruction would give the same order; the explicit resets keep it even if the
        // declarations are moved.
        host.reset();
        plugin.reset();
    }

    PlayingPage& page() { return *host->page; }

    /** Steps the editor's transitions until none runs (their clock is the test's). */
    void settle()
    {
        // The bound of 100 steps is 2 s of test time. A transition that never ends then shows up
        // as a failed expectation in the caller, not as a hang.
        for (int i = 0; i < 100 && host->actions.base().getNumRunning() > 0; ++i)
        {
            // The clock moves before the runner is called, so each step finds 20 ms gone by. No
            // refresh tick runs here, so levels that change by the tick keep their values through
            // a settle.
            clock.advance (20);
            host->actions.base().timerCallback();
        }
    }

    /** One block of silence through the plug-in (its MIDI pre-pass reads the keyboard state). */
    void block()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    // The host log expected for one gesture that sends a single value: with host index 12 it is
    // "begin 12", "value 12", "end 12". The log uses the host's index, not the plug-in's own. A
    // parameter hidden from the host must leave no entry, hence the empty list.
    std::vector<std::string> gesture (int index)
    {
        const auto& p = plugin->parameter (index);
        if (! p.hostVisible)
            return {};
        const auto h = std::to_string (p.hostIndex);
        return { "begin " + h, "value " + h, "end " + h };
    }
};
} // namespace

// Each table entry is tried in both directions: the control is worked and the parameter and host
// log are read, then the parameter is changed and the control is read. All entries share one
// plug-in and page, so a case starts from whatever the earlier ones left.
TEST_F (PlayingPageTest, EveryBindingMovesItsParameterAndFollowsItBack)
{
    HostLog log (*plugin);
    auto& p = *plugin;
    // A set, because several entries may name the same parameter; the check after the loop asks
    // which parameters are bound, not how often.
    std::set<int> bound;

    for (size_t order = 0; order < PlayingPage::bindingTable.size(); ++order)
    {
        const auto& b = PlayingPage::bindingTable[order];
        const int n = b.parameter;
        SCOPED_TRACE ("binding " + std::to_string (order + 1) + ", parameter " + std::to_string (n));
        bound.insert (n);
        auto& control = b.control (page());
        log.take();
        // A change made as the host would make it, delivered to the page; what the page then
        // tells the host is left in the log.
        const auto fromOutside = [&] (int index, float value)
        {
            // The log is emptied between the change and its delivery. The entries made by the
            // change itself are dropped, and whatever is left afterwards was sent by the page in
            // answer.
            setFromOutside (p, index, value);
            log.take();
            host->deliver();
        };
        const auto stepFromOutside = [&] (int index, int step)
        {
            // Parameters hold a float even when they are choices, so the step is converted using
            // that parameter's own number of choices.
            fromOutside (index, ParamConversion::valueOfChoice (step, p.parameter (index).numChoices()));
        };

        switch (b.kind)
        {
            case PlayingPage::BindingKind::button:
            {
                // The table's kind vouches for the control's type here; an entry with the wrong
                // kind would make this static_cast invalid.
                auto& sw = static_cast<BitmapSwitch&> (control);
                const bool before = sw.m_state;
                EXPECT_EQ (before, p.parameter (n).value.load() >= 0.5f) << "shown from the start";
                // Switching to the opposite of the current state makes the check work for
                // parameters that start on as well as off.
                sw.setState (! before);
                EXPECT_EQ (p.parameter (n).value.load(), before ? 0.0f : 1.0f);
                EXPECT_EQ (log.take(), gesture (n));
                // The switch point is 0.5 and belongs to "on": 0.5 shows on, 0.4999 shows off. The
                // value below 0 checks that an out-of-range one still gives a plain off.
                const std::pair<float, bool> shown[] = { { 0.5f, true }, { 0.4999f, false }, { 1.0f, true }, { -0.2f, false } };
                for (auto [value, on] : shown)
                {
                    fromOutside (n, value);
                    EXPECT_EQ (sw.m_state, on) << value;
                }
                break;
            }
            case PlayingPage::BindingKind::knob:
            case PlayingPage::BindingKind::slider:
            case PlayingPage::BindingKind::mixerSlider:
            {
                // Sending is an interface beside the component class, so the cast goes across the
                // hierarchy. On a reference it throws std::bad_cast if the control lacks the
                // interface, which fails the test.
                auto& sender = dynamic_cast<ValueSender<float>&> (control);
                // The order begin, send, end matters: begin puts up the read-out, 15 pixels above
                // the control's position, and the read-out must exist before its text can be
                // compared.
                sender.m_beginFun();
                ASSERT_NE (page().getCurrentDisplay(), nullptr);
                EXPECT_EQ (page().getCurrentDisplay()->getPosition(), control.getPosition() - juce::Point<int> (0, 15));
                sender.m_sendFun (0.73f);
                EXPECT_EQ (page().getCurrentDisplay()->currentText(), p.parameter (n).textFunction (p.parameter (n).current()))
                    << "the read-out shows the plug-in's text";
                sender.m_endFun();
                EXPECT_EQ (p.parameter (n).value.load(), 0.73f);
                EXPECT_EQ (log.take(), gesture (n));
                // Ending the gesture starts a fade, and the page gives up its display when that
                // fade is over, so the transitions must run before the null check.
                settle();
                EXPECT_EQ (page().getCurrentDisplay(), nullptr) << "faded out at the end of the gesture";

                auto& request = dynamic_cast<ValueRequest<float>&> (control);
                EXPECT_EQ (request.m_requestFun(), 0.73f);
                EXPECT_EQ (request.m_defaultFun(), p.parameter (n).defaultValue.load());

                fromOutside (n, 0.25f);
                if (b.kind == PlayingPage::BindingKind::knob)
                    EXPECT_EQ (static_cast<BitmapKnob&> (control).m_value, 0.25f);
                else
                {
                    // The two slider kinds differ in their thumb type, and one of the casts must
                    // succeed: when the first gives null, the code below uses the second
                    // unchecked. A third thumb type would need its own branch here.
                    auto* slider = dynamic_cast<ZSlider<VorlakRangeSilderPointer2>*> (&control);
                    auto* fader = dynamic_cast<ZSlider<VorlakRangeSilderPointer>*> (&control);
                    EXPECT_EQ (slider != nullptr ? slider->m_value : fader->m_value, 0.25f);
                    fromOutside (n, 1.3f);
                    if (slider != nullptr)
                        EXPECT_EQ (slider->m_pointer.getRight(), slider->getWidth()) << "1.3 shows as 1";
                    else
                    {
                        EXPECT_EQ (fader->m_pointer.getY(), 0) << "1.3 shows as 1, at the top";
                        // The string faders' parameters lie 24 above the string numbers, so
                        // parameter 25 belongs to string 1 and 31 to string 7.
                        EXPECT_EQ (page().stringLevel (n - 24).cutOff, 87);
                    }
                }
                EXPECT_TRUE (log.take().empty()) << "a change from the plug-in is not sent back";
                break;
            }
            case PlayingPage::BindingKind::higherFrets:
            {
                auto& sw = page().m_higherFretsSwitch;
                sw.setState (true);
                EXPECT_EQ (stepOf (p, 8), 1) << "on selects \"7\"";
                sw.setState (false);
                EXPECT_EQ (stepOf (p, 8), 0) << "off selects \"auto\"";
                // Any step but 0 counts as on: step 5 lights the switch although the switch itself
                // can write just 1 or 0. The low string button shows the exact step, since both
                // controls share parameter 8.
                stepFromOutside (8, 5);
                EXPECT_TRUE (sw.m_state);
                EXPECT_EQ (page().m_lowStringButton.getNumber(), 5);
                // Set without the deliver call that fromOutside makes, so the switch can be put
                // right by nothing but the tick that follows.
                setStepFromOutside (p, 8, 0);
                page().timerCallback();   // the tick alone puts it right too
                EXPECT_FALSE (sw.m_state);
                break;
            }
            case PlayingPage::BindingKind::fretSlider:
            {
                auto& slider = page().m_neck.fretSlider;
                // With parameter 753 on, the slider's sends are ignored, as the end of this case
                // shows, so it has to be off before the gesture.
                fromOutside (753, 0.0f);   // automatic fret finding off
                slider.m_beginFun();
                slider.m_sendFun (7);
                // 31 is past the last fret and is stored as 24, yet it still reaches the host as a
                // value. The log therefore holds two values between one begin and one end.
                slider.m_sendFun (31);
                slider.m_endFun();
                EXPECT_EQ (stepOf (p, 6), 24) << "limited to the last fret";
                const auto h = std::to_string (p.parameter (6).hostIndex);
                EXPECT_EQ (log.take(), (std::vector<std::string> { "begin " + h, "value " + h, "value " + h, "end " + h }));
                // The places are not evenly spaced: step 0 to 1 moves the slider 17 pixels, step
                // 23 to 24 moves it 21. The last place, 701, equals the slider's m_maxX in the
                // layout test.
                const std::pair<int, int> places[] = { { 0, 179 }, { 1, 196 }, { 23, 680 }, { 24, 701 } };
                for (auto [step, x] : places)
                {
                    stepFromOutside (6, step);
                    EXPECT_EQ (slider.getX(), x) << step;
                }
                fromOutside (753, 1.0f);
                slider.m_sendFun (3);
                // 24 is the step left by the last entry of the places loop; a send that got
                // through would have made it 3.
                EXPECT_EQ (stepOf (p, 6), 24) << "nothing written while the fret is found automatically";
                EXPECT_TRUE (log.take().empty());
                fromOutside (753, 0.0f);
                break;
            }
            case PlayingPage::BindingKind::bendRange:
            {
                const bool up = n == 32;
                auto& plus = up ? page().m_bendUpLeftButton : page().m_bendDownLeftButton;
                auto& minus = up ? page().m_bendUpRightButton : page().m_bendDownRightButton;
                auto& display = up ? page().m_bendUpDisplay : page().m_bendDownDisplay;
                EXPECT_EQ (&control, &plus);
                // Fourteen presses are more than the twelve steps of the range, so the stop at 12
                // is reached from any starting step. The later fourteen do the same for the stop
                // at 0.
                for (int i = 0; i < 14; ++i)
                    plus.m_triggerFun();
                EXPECT_EQ (stepOf (p, n), 12);
                // The up display runs against its parameter, showing 12 minus the step: step 12
                // shows 0 and step 4 shows 8. The down display shows the step as it is.
                EXPECT_EQ (display.m_value, up ? 0 : 12);
                minus.m_triggerFun();
                EXPECT_EQ (stepOf (p, n), 11);
                for (int i = 0; i < 14; ++i)
                    minus.m_triggerFun();
                EXPECT_EQ (stepOf (p, n), 0);
                stepFromOutside (n, 4);
                EXPECT_EQ (display.m_value, up ? 8 : 4);
                break;
            }
            case PlayingPage::BindingKind::wheels:
            {
                auto& bend = page().m_pitchWheel;
                auto& mod = page().m_modWheel;
                // The order counts: 0.25 is sent last, so 4096 is the word still waiting when the
                // block runs and the one the wheel must show afterwards.
                const std::pair<float, int> words[] = { { 0.5f, 8192 }, { 0.0f, 0 }, { 1.0f, 16383 }, { 0.25f, 4096 } };
                for (auto [v, word] : words)
                {
                    bend.m_sendFun (v);
                    // The mask compares the 14 bits of the bend value and leaves out whatever else
                    // the stored word carries. The controller below is masked to 7 bits for the
                    // same reason.
                    EXPECT_EQ (p.pitchBendInput.load() & 0x3FFF, word) << v;
                }
                mod.m_sendFun (1.0f);
                EXPECT_EQ (p.controllerInput[1].load() & 0x7F, 127);
                mod.m_sendFun (0.5f);
                // Half of 127 is 63.5 and the word holds 63, so the controller value is cut, not
                // rounded.
                EXPECT_EQ (p.controllerInput[1].load() & 0x7F, 63);
                EXPECT_EQ (bend.m_defaultFun(), 0.5f);
                block();   // the plug-in plays the words as MIDI; the wheels follow what it played
                page().timerCallback();
                EXPECT_NEAR (bend.m_value, 4096.0f / 16383.0f, 1.0e-4f);
                // The wheel was sent 0.5 but must now read 63/127, about 0.496. The gap is far
                // wider than the tolerance, so this shows that the wheel follows the played value
                // and not the sent one.
                EXPECT_NEAR (mod.m_value, 63.0f / 127.0f, 1.0e-4f);
                break;
            }
            case PlayingPage::BindingKind::lowString:
            {
                auto& button = page().m_lowStringButton;
                button.m_triggerFun (3);
                EXPECT_EQ (stepOf (p, 8), 3);
                EXPECT_EQ (log.take(), gesture (8));
                EXPECT_EQ (button.m_requireFun(), 3);
                stepFromOutside (8, 6);
                EXPECT_EQ (button.getNumber(), 6);
                EXPECT_TRUE (page().m_higherFretsSwitch.m_state);
                break;
            }
        }
    }

    // Parameters 0 to 37 and 752 to 757 are bound, nothing else.
    std::set<int> expected { -1 };
    // -1 is expected too: it stands in the table where an entry has no parameter of these ranges.
    // The wheels case, for one, never uses its number.
    for (int i = 0; i <= 37; ++i)
        expected.insert (i);
    for (int i = 752; i <= 757; ++i)
        expected.insert (i);
    EXPECT_EQ (bound, expected);
}

TEST_F (PlayingPageTest, AReadOutShowsTheValueThePluginHoldsWhileItChanges)
{
    auto& knob = page().m_pitchKnob;
    knob.m_beginFun();
    const auto& pitch = plugin->parameter (752);
    knob.m_sendFun (1.0f);
    // The braces pair a value with its step, the form current() also returns; here 1.0 goes with
    // step 25.
    EXPECT_EQ (page().getCurrentDisplay()->currentText(), pitch.textFunction ({ 1.0f, 25 }));
    // No delivery and no tick follows, so the read-out has to fetch its text from the plug-in when
    // asked, not keep the text of the last send.
    setStepFromOutside (*plugin, 752, 3);   // automation during the gesture
    EXPECT_EQ (page().getCurrentDisplay()->currentText(), pitch.textFunction (pitch.current()));
    // Makes sure the two steps read differently; if they did not, a stale text would pass the
    // check above.
    EXPECT_NE (pitch.textFunction (pitch.current()), pitch.textFunction ({ 1.0f, 25 }));
    knob.m_endFun();
}

TEST_F (PlayingPageTest, LayoutPlacesAndStacksTheControls)
{
    auto& pg = page();
    EXPECT_EQ (pg.getBounds(), juce::Rectangle<int> (0, 0, 1075, 557));
    EXPECT_EQ (pg.m_aboutButton.getBounds(), juce::Rectangle<int> (1042, 422, 33, 24));
    EXPECT_EQ (pg.m_neck.fretSlider.m_minX, 177);
    EXPECT_EQ (pg.m_neck.fretSlider.m_maxX, 701);
    EXPECT_EQ (pg.m_neck.pickImage.getBounds(), juce::Rectangle<int> (836, 203, 31, 39));
    EXPECT_EQ (pg.stringSlider (1).getBounds(), juce::Rectangle<int> (414, 87, 15, 100));
    EXPECT_EQ (pg.stringLevel (7).getBounds(), juce::Rectangle<int> (198, 87, 17, 100));
    EXPECT_EQ (pg.ctrlBoxFor (47)->getBounds(), juce::Rectangle<int> (947, 176, 21, 11));
    EXPECT_EQ (pg.ctrlBoxFor (754)->getBounds(), juce::Rectangle<int> (969, 222, 21, 11));

    // The logo's meters and glow lie above everything; the picks above the markers, which lie
    // above the neck and the fret slider; the captions start hidden.
    const int count = pg.getNumChildComponents();
    // JUCE draws later children over earlier ones, so the last three indices are the topmost. The
    // set leaves their order among themselves open.
    std::set<juce::Component*> top { &pg.m_levelMeterLeft, &pg.m_levelMeterRight, &pg.m_dubLight };
    for (int i = count - 3; i < count; ++i)
        EXPECT_EQ (top.count (pg.getChildComponent (i)), 1u) << i;
    // The index serves as the stacking height. It is -1 for a component that is not a direct
    // child, so the comparisons mean something for the page's own children alone.
    const auto z = [&] (juce::Component& c) { return pg.getIndexOfChildComponent (&c); };
    EXPECT_LT (z (pg.m_neck), z (pg.m_neck.strings[1]->marker));
    EXPECT_LT (z (pg.m_neck.fretSlider), z (pg.m_neck.strings[1]->marker));
    EXPECT_LT (z (pg.m_neck.strings[7]->flash), z (pg.m_neck.pickImage));
    EXPECT_LT (z (pg.m_keyboard), z (pg.m_tappingText));
    for (auto* t : { &pg.m_tappingText, &pg.m_ideaLightText, &pg.m_repeatText, &pg.m_sweepText })
        EXPECT_FALSE (t->isVisible());
    EXPECT_EQ (pg.m_repeatText.getBounds(), juce::Rectangle<int> (410, 457, 266, 26));
    EXPECT_FALSE (pg.m_dropAHint.isVisible());
}

// A controller tag hangs at the corner of its control: where a tag's box meets a switch or knob,
// that control draws nothing under it (knob caps and scales stay clear, switches leave a notch),
// so the tag reads as a tag and not as a box laid over the control.
TEST_F (PlayingPageTest, ControllerTagsLieOverNoPartOfAControl)
{
    // Compares each visible tag with each other visible child and counts the pixels the control
    // itself paints where the two boxes meet.
    auto& pg = page();
    int checked = 0;
    for (int i = 0; i < pg.getNumChildComponents(); ++i)
    {
        auto* tag = dynamic_cast<VorlakCtrlBox*> (pg.getChildComponent (i));
        if (tag == nullptr || ! tag->isVisible())
            continue;
        for (int j = 0; j < pg.getNumChildComponents(); ++j)
        {
            auto* other = pg.getChildComponent (j);
            if (other == tag || ! other->isVisible() || dynamic_cast<VorlakCtrlBox*> (other) != nullptr
                || other->getWidth() * other->getHeight() > 200 * 100)   // the neck, keyboard, strings and overlays
                continue;
            const auto meet = tag->getBounds().getIntersection (other->getBounds());
            if (meet.isEmpty())
                continue;
            ++checked;
            // The overlap is in page coordinates and the snapshot wants the control's own, so the
            // control's position is taken off: an overlap at 947, 176 on a control at 900, 150
            // becomes 47, 26.
            const auto under = other->createComponentSnapshot (meet - other->getPosition(), true, 1.0f);
            int covered = 0;
            for (int y = 0; y < under.getHeight(); ++y)
                for (int x = 0; x < under.getWidth(); ++x)
                    covered += under.getPixelAt (x, y).getAlpha() > 64 ? 1 : 0;
            // A pixel counts as covered above alpha 64, about a quarter opaque, so faint edges and
            // soft shadows are let through.
            EXPECT_EQ (covered, 0) << "tag " << tag->getText() << " at " << tag->getBounds().toString() << " lies over "
                                   << other->getBounds().toString();
        }
    }
    // Without this the test would pass when no tag met a control at all, for instance after a
    // layout change.
    EXPECT_GT (checked, 10) << "tags hang at the corners of their controls";
}

TEST_F (PlayingPageTest, ATickShowsAPluckOnItsStringAndLightsTheKnobs)
{
    auto& pg = page();
    // This tick lets the page take in the plug-in's starting state, so what the next one shows
    // comes from the pluck.
    pg.timerCallback();
    // The plug-in counts strings from 0 and the page from 1, so 2 here is strings[3] there. The
    // final 1 identifies the pluck, and notePluckEnded names it again below.
    plugin->notePluck (1, 100, 2, 5, 1);   // string 3, fret 5
    pg.timerCallback();

    EXPECT_EQ (pg.m_neck.strings[3]->currentFret, 5);
    EXPECT_EQ (pg.m_neck.pickImage.getY(), 226) << "at string 3";
    // The marker pops in through a transition, which must run before it is visible. The levels
    // checked next are still those of the one tick since the pluck.
    settle();
    EXPECT_TRUE (pg.m_neck.strings[3]->marker.isVisible());
    EXPECT_EQ (pg.stringLevel (3).level, 1.0f);
    EXPECT_EQ (pg.stringSlider (3).m_pointer.level, 1.0f);
    EXPECT_EQ (pg.stringLevel (2).level, 0.0f);
    EXPECT_EQ (pg.m_volKnob.level, 1.0f);
    EXPECT_EQ (pg.m_masterVolKnob.level, 1.0f);
    // The meters show a curve of the level, not the level itself: 0.05625 to the power 0.65 is
    // about 0.154, which lifts quiet sounds.
    EXPECT_NEAR (pg.m_levelMeterLeft.level, std::pow (0.05625f, 0.65f), 1.0e-5f);
    EXPECT_NEAR (pg.m_dubLight.level, std::pow (0.05625f, 0.65f), 1.0e-5f);

    pg.timerCallback();
    EXPECT_NEAR (pg.m_volKnob.level, 0.9f, 1.0e-6f) << "the glow decays by 0.9 a tick";
    EXPECT_EQ (pg.m_neck.pickImage.getY(), 226 - 5) << "raised by the stroke the pluck started";
    EXPECT_NE (pg.m_neck.pickImage.getAlpha(), pg.m_neck.pickImage2.getAlpha()) << "one of the two shows";

    plugin->notePluckEnded (2, 1);
    pg.timerCallback();
    // A fret of -1 means that nothing sounds on the string.
    EXPECT_EQ (pg.m_neck.strings[3]->currentFret, -1);
    EXPECT_EQ (pg.m_neck.pickImage.getAlpha(), 0.0f);
    EXPECT_EQ (pg.m_neck.pickImage2.getAlpha(), 0.0f);
}

TEST_F (PlayingPageTest, TechniqueTextsChordNameAndDropAFollowThePlugin)
{
    auto& pg = page();
    // These are plain stores that notify nobody; the tick polls them. Feedback is left unset to
    // show that each text follows its own flag.
    plugin->repeat.store (1);
    plugin->sweep.store (1);
    plugin->dropA.store (1);
    plugin->postDisplayText ("Cmaj7");
    pg.timerCallback();
    EXPECT_TRUE (pg.m_repeatText.isShown());
    EXPECT_TRUE (pg.m_sweepText.isShown());
    EXPECT_FALSE (pg.m_feedbackText.isShown());
    EXPECT_TRUE (pg.m_dropAHint.isVisible());
    EXPECT_TRUE (pg.m_keyboard.isDropAShown());
    EXPECT_EQ (pg.m_chordLabel.getText(), "Cmaj7");

    plugin->repeat.store (0);
    plugin->dropA.store (0);
    plugin->postDisplayText ("");
    pg.timerCallback();
    EXPECT_FALSE (pg.m_repeatText.isShown());
    EXPECT_FALSE (pg.m_dropAHint.isVisible());
    EXPECT_EQ (pg.m_chordLabel.getText(), "");
}

TEST_F (PlayingPageTest, AnOverlayPageFreezesAllButTheLogoUntilItHasFaded)
{
    auto& pg = page();
    auto* effects = &pg.m_effectsButton;
    effects->m_triggerFun();
    ASSERT_NE (pg.m_rackPage, nullptr);
    EXPECT_TRUE (pg.m_overlayPageOpen);
    settle();

    // Played while the rack page is open, so the string and chord name must stay as they were
    // although this tick does run.
    plugin->notePluck (1, 100, 0, 7, 1);
    plugin->postDisplayText ("E5");
    pg.timerCallback();
    EXPECT_EQ (pg.m_neck.strings[1]->currentFret, -1) << "frozen under the rack page";
    EXPECT_EQ (pg.m_chordLabel.getText(), "");
    EXPECT_GT (pg.m_levelMeterRight.level, 0.0f) << "the logo keeps moving";

    // Closing just starts the fade. The rack page still exists until settle has run it out, and
    // its pointer must not be used after that.
    pg.m_rackPage->closeButton->m_triggerFun();   // a click on the rack page's go-back button
    EXPECT_TRUE (pg.m_overlayPageOpen) << "open until its fade has ended";
    settle();
    EXPECT_EQ (pg.m_rackPage, nullptr);
    EXPECT_FALSE (pg.m_overlayPageOpen);
    pg.timerCallback();
    EXPECT_EQ (pg.m_chordLabel.getText(), "E5") << "caught up on the next tick";

    // Calling m_triggerFun directly skips the mouse press, so the pressed state is set by hand;
    // closing the page has to clear it.
    pg.m_patternsButton.m_isDown = true;   // pressed: it fires on the press and stays down
    pg.m_patternsButton.m_triggerFun();
    ASSERT_NE (pg.m_loopsPage, nullptr);
    EXPECT_NE (pg.m_loopsWindow, nullptr) << "the loops window is on the page";
    // The address is kept to tell the same page from a newly built one.
    auto* first = pg.m_loopsPage.get();
    pg.openLoopsPage();
    EXPECT_EQ (pg.m_loopsPage.get(), first) << "a second opening does nothing";
    EXPECT_TRUE (pg.m_patternsButton.m_isDown);
    pg.closeLoopsPage();
    settle();
    EXPECT_EQ (pg.m_loopsPage, nullptr);
    EXPECT_FALSE (pg.m_patternsButton.m_isDown) << "the patterns button is released";
}

TEST_F (PlayingPageTest, IntroRampsTheLogoAtOnceAndTheFadersAsAWave)
{
    auto& pg = page();
    pg.poping();
    EXPECT_FALSE (pg.m_logoLight.isVisible());
    EXPECT_TRUE (pg.m_dubLight.attacking);
    EXPECT_EQ (pg.m_levelMeterLeft.attackStep, 0.11f);
    EXPECT_FALSE (pg.stringSlider (1).m_pointer.attacking);

    // Steps the transition runner without a page tick, so the ramps are started in their turn but
    // no level climbs yet.
    const auto runnerFor = [&] (int ms)
    {
        for (int t = 0; t < ms; t += 20)
        {
            clock.advance (20);
            host->actions.base().timerCallback();
        }
    };
    runnerFor (120);
    EXPECT_TRUE (pg.stringSlider (1).m_pointer.attacking);
    EXPECT_EQ (pg.stringSlider (1).m_pointer.attackStep, 0.3f);
    EXPECT_TRUE (pg.m_attackVolKnob.attacking);
    EXPECT_FALSE (pg.stringSlider (2).m_pointer.attacking);
    EXPECT_FALSE (pg.m_volKnob.attacking);
    // Together with the first 120 ms this makes 540 ms, by which time the wave has reached string
    // 7.
    runnerFor (420);
    EXPECT_TRUE (pg.stringSlider (7).m_pointer.attacking);
    EXPECT_TRUE (pg.m_logoLight.isVisible());
    EXPECT_EQ (pg.m_logoLight.getAlpha(), 1.0f);

    // Seven ticks end a 0.3 ramp; the light stays full until the decay takes it below 1.
    auto& thumb = pg.stringSlider (7).m_pointer;
    // Each tick adds 0.3, so seven give 2.1. A level may thus stand above 1, which is what holds
    // the light at full for a while.
    for (int i = 0; i < 7; ++i)
        pg.timerCallback();
    EXPECT_FALSE (thumb.attacking);
    EXPECT_NEAR (thumb.level, 2.1f, 1.0e-5f);
}

TEST_F (PlayingPageTest, AnIntroCutShortByClosingTheEditorTouchesNothing)
{
    page().poping();
    // The page goes while the later starts of its intro are still pending in the runner. From here
    // on page() must not be called, as it would dereference null.
    host->page.reset();
    // 600 ms is longer than the 540 ms after which the test above finds the wave at its last
    // string, so the starts that were pending come due with no page there.
    for (int t = 0; t < 600; t += 20)
    {
        clock.advance (20);
        host->actions.base().timerCallback();
    }
    // There is no state left to compare; the test passes by getting here without a crash.
    SUCCEED();
}
