// Every effect panel whose control table is filled, each built in the slot of the second instance
// of its type over the real plug-in: size, the values it shows on opening (and that opening writes
// nothing), every control's gesture on the right parameter, the value pop-up's place, the layout,
// silent updates from the plug-in, a knob drag that changes the effect's sound, and a picture of
// each panel under the build tree. Then the panels with a class of their own: the AMP's model
// selector, the Cabinets' response selectors and the FullOD's HP/LP selector.
#include "RackTestSupport.h"

#include "CabinetIRLibrary.h"
#include "CabinetsPanel.h"
#include "ChoiceSelector.h"
#include "ImagePainter.h"
#include "RackEffectUI.h"
#include "ResourcesPool.h"
#include "WahXPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace racktest;
using namespace gvn::panels;

namespace
{
struct PanelConformanceTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VorlakPlugin> plugin;
    std::unique_ptr<RackHost> host;

    void SetUp() override
    {
        plugin = std::make_unique<VorlakPlugin>();
        plugin->getRack().replaceChain ({});
        host = std::make_unique<RackHost> (*plugin, false);
    }

    void TearDown() override
    {
        host.reset();
        plugin.reset();
    }

    EffectRack::RackEffectSystem& rack() { return plugin->getRack(); }
    RackEffectBusUI& bus() { return host->page->bus; }

    /** A chain of instances 1 and 2 of the type; instance 2's values are set to distinct ones
        before its slot is built. Answers instance 2's slot. */
    RackEffectUI& slotOfSecondInstance (int typeID, HostLog& log)
    {
        rack().replaceChain ({});
        bus().checkForOutsideEdits();
        auto* first = rack().insertInstance (typeID, 0);
        auto* second = rack().insertInstance (typeID, 1);
        EXPECT_NE (first, nullptr);
        EXPECT_NE (second, nullptr);
        for (int i = 0; i < second->getNumParams(); ++i)
            plugin->setParameterValue (second->getParamIndex (i), false, false, distinctValue (i, record (*second, i)));
        log.take();
        bus().checkForOutsideEdits();
        for (auto& s : bus().slotList->slots)
            if (s->effect == second)
                return *s;
        throw std::runtime_error ("no slot for the second instance");
    }

    ParamRecord& record (EffectRack::RackEffect& e, int i) { return plugin->parameter (e.getParamIndex (i)); }

    /** A value for local index i that no neighbour shares: a middle choice or a fraction. */
    static float distinctValue (int i, const ParamRecord& r)
    {
        const int n = r.numChoices();
        if (n >= 2)
            return ParamConversion::valueOfChoice (n == 2 ? 1 : (i % (n - 1)) + 1, n);
        return 0.2f + 0.6f * (float) ((i * 7) % 11) / 11.0f;
    }

    std::string hostIndexOf (EffectRack::RackEffect& e, int i) { return std::to_string (record (e, i).hostIndex); }

    /** What the host hears of one gesture with `values` value steps on local index i (nothing
        of a parameter the host does not see). */
    std::vector<std::string> gesture (EffectRack::RackEffect& e, int i, int values = 1)
    {
        if (record (e, i).hostIndex < 0)
            return {};
        const auto h = hostIndexOf (e, i);
        std::vector<std::string> g { "begin " + h };
        for (int k = 0; k < values; ++k)
            g.push_back ("value " + h);
        g.push_back ("end " + h);
        return g;
    }
};

const char* kindName (ControlKind kind)
{
    switch (kind)
    {
        case ControlKind::knob: return "knob";
        case ControlKind::steppedKnob: return "stepped knob";
        case ControlKind::twoStateKnob: return "two-state knob";
        case ControlKind::toggle: return "switch";
        case ControlKind::choice: return "choice";
        case ControlKind::artwork: return "artwork";
    }
    return "?";
}

/** The control a row built in a table panel. */
juce::Component* controlOf (TablePanel& panel, const ControlRow& row)
{
    for (const auto& c : panel.getControls())
        if (c.row == &row)
            return c.component.get();
    return nullptr;
}

/** One case per effect type: every type has its panel, built from its table. */
struct EveryPanel : PanelConformanceTest,
                    ::testing::WithParamInterface<const PanelTable*>
{
};

std::string caseName (const ::testing::TestParamInfo<const PanelTable*>& info)
{
    std::string name;
    for (const char* c = info.param->effectName; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name;
}
} // namespace

namespace
{
/** Where a knob shows a value: as it comes, or, on a stepped knob, its choice at the knob
    position that sends that choice back. */
float shownOnKnob (const ControlRow& row, float v, int choices)
{
    if (row.kind != ControlKind::steppedKnob)
        return v;
    return EffectGlutBase::knobOfStep (ParamConversion::choiceIndex (v, choices), row.steps);
}

/** The face the image generator prints captions in (the display font is made from it). */
juce::Font captionFont (float height)
{
    static const juce::Typeface::Ptr face = []
    {
        juce::MemoryBlock bytes;
        juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (bytes);
        return bytes.getSize() > 0 ? juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize())
                                   : juce::Typeface::Ptr();
    }();
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height);
}

/** Where a row's words stand: centred in its caption area, as wide as they are set (an area over
    or under a knob reaches 16 pixels past it on either side for long words). */
juce::Rectangle<int> wordsArea (const gvn::resources::LayoutRow& row)
{
    const auto a = gvn::resources::captionArea (row);
    const auto area = juce::Rectangle<float> (a.x, a.y, a.width, a.height);
    const float width = std::min (area.getWidth(), captionFont (gvn::resources::captionHeight (row)).getStringWidthFloat (row.caption));
    return area.withSizeKeepingCentre (width, area.getHeight()).getSmallestIntegerContainer();
}

float luminance (juce::Colour c)
{
    return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
}

/** Every caption of `layout`, drawn at `origin` of `shown`: its words are printed (light and dark
    pixels both within the area of `printed`, the artwork alone) and nothing of the panel is drawn
    over them (`shown`, the whole panel as it stands, matches `printed` there). */
void expectEveryCaptionReadable (const juce::Image& shown, const juce::Image& printed, const gvn::resources::Layout& layout,
                                 juce::Point<int> origin)
{
    for (const auto& row : layout.rows)
    {
        if (row.place == CaptionPlace::none || row.caption[0] == 0)
            continue;
        SCOPED_TRACE (std::string ("caption \"") + row.caption + "\" in " + layout.image);
        const auto area = wordsArea (row) + origin;
        ASSERT_TRUE (shown.getBounds().contains (area)) << "inside the panel";
        float darkest = 1.0f, lightest = 0.0f;
        int covered = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = printed.getPixelAt (x, y), s = shown.getPixelAt (x, y);
                darkest = std::min (darkest, luminance (p));
                lightest = std::max (lightest, luminance (p));
                if (std::abs (p.getRed() - s.getRed()) > 24 || std::abs (p.getGreen() - s.getGreen()) > 24
                    || std::abs (p.getBlue() - s.getBlue()) > 24)
                    ++covered;
            }
        EXPECT_GT (lightest - darkest, 0.25f) << "the words are printed";
        EXPECT_LE (covered, area.getWidth() * area.getHeight() / 50) << covered << " pixels of the words are drawn over";
    }
}

/** What the panel's background alone shows, drawn as the panel draws it. */
juce::Image backgroundAlone (const EffectGlutBase& panel)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g (image);
    g.drawImage (panel.background, 0, 0, panel.getWidth(), panel.getHeight(), 0, 0, panel.background.getWidth(),
                 panel.background.getHeight());
    return image;
}
} // namespace

TEST_P (EveryPanel, ShowsSendsAndLaysOutItsRowsOnTheSecondInstance)
{
    const auto* table = GetParam();
    ASSERT_FALSE (table->rows.empty()) << "the panel has its control table";
    const juce::File pictures = juce::File (GORVANTH_GUI_SNAPSHOT_DIR).getChildFile ("panels");
    pictures.createDirectory();

    {
        HostLog log (*plugin, rack());
        auto& slot = slotOfSecondInstance (table->typeID, log);
        auto* effect = slot.effect;
        EXPECT_TRUE (log.take().empty()) << "opening the panel writes no parameter";
        auto* panel = dynamic_cast<TablePanel*> (slot.getPanel());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (&panel->table, table);
        EXPECT_EQ (panel->getPanelHeight(), table->height);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 617, table->height));
        EXPECT_TRUE (panel->background.isValid());
        EXPECT_EQ (panel->background.getHeight(), table->height);

        // The panel as the rack shows it on opening.
        const auto picture = slot.createComponentSnapshot (slot.getLocalBounds(), true, 1.0f);
        juce::FileOutputStream out (pictures.getChildFile (juce::String (table->effectName).removeCharacters (" ") + ".png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (picture, out);

        // Every caption the background prints stays readable: no control, chart or picture of
        // the panel is drawn over its words.
        const auto* layout = gvn::resources::layoutFor (table->background);
        ASSERT_NE (layout, nullptr);
        expectEveryCaptionReadable (panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f),
                                    backgroundAlone (*panel), *layout, {});

        // Each built control stands inside the panel, at its row, apart from every other
        // control (the two parts of one selector excepted), and shows its parameter's value.
        for (const auto& row : table->rows)
        {
            SCOPED_TRACE (std::string (kindName (row.kind)) + " " + std::to_string (row.param) + " " + row.caption);
            if (! row.buildsControl())
                continue;
            auto* c = controlOf (*panel, row);
            ASSERT_NE (c, nullptr);
            const juce::Rectangle<int> r (row.x, row.y, row.width, row.height);
            EXPECT_EQ (c->getBounds(), r);
            EXPECT_TRUE (panel->getLocalBounds().contains (r));
            EXPECT_TRUE (c->isVisible());
            ASSERT_LT (row.param, effect->getNumParams());
            for (const auto& other : table->rows)
                if (&other != &row && other.buildsControl() && other.param != row.param)
                {
                    EXPECT_FALSE (r.intersects (juce::Rectangle<int> (other.x, other.y, other.width, other.height))) << "overlaps " << kindName (other.kind) << " " << other.param << " " << other.caption;
                }

            const auto& rec = record (*effect, row.param);
            if (auto* sw = dynamic_cast<BitmapSwitch*> (c))
            {
                EXPECT_EQ (sw->m_state, ParamConversion::choiceIndex (rec.value.load(), rec.numChoices()) == 1);
            }
            else if (auto* knob = dynamic_cast<BitmapKnob*> (c); knob != nullptr && row.binding == Binding::standard)
            {
                EXPECT_EQ (knob->m_value, shownOnKnob (row, rec.value.load(), rec.numChoices()));
            }
            else if (auto* label = dynamic_cast<juce::Label*> (c))
            {
                EXPECT_NE (label->getText(), "") << "shows a name";
            }
        }

        // Every control's gesture reaches instance 2's parameter as one begin/value/end.
        for (const auto& row : table->rows)
        {
            SCOPED_TRACE (std::string (kindName (row.kind)) + " " + std::to_string (row.param) + " " + row.caption);
            auto* c = controlOf (*panel, row);
            if (c == nullptr)
                continue;
            auto& rec = record (*effect, row.param);
            if (auto* sw = dynamic_cast<BitmapSwitch*> (c))
            {
                const bool was = sw->m_state;
                sw->mouseDown (guitest::eventAt (*sw, sw->getScreenBounds().getCentre()));
                EXPECT_EQ (log.take(), gesture (*effect, row.param));
                EXPECT_EQ (ParamConversion::choiceIndex (rec.value.load(), rec.numChoices()) == 1, ! was);
            }
            else if (auto* knob = dynamic_cast<BitmapKnob*> (c))
            {
                knob->m_beginFun();
                auto* display = bus().getSmallDisplayManager()->getCurrentDisplay();
                ASSERT_NE (display, nullptr);
                EXPECT_EQ (display->getParentComponent(), panel);
                if (row.binding == Binding::standard)   // a panel's own knob may place it otherwise (the WahX pedal)
                {
                    EXPECT_EQ (display->getBounds().getPosition(), juce::Point<int> (row.x, row.y - 15));
                }
                EXPECT_EQ (display->currentText(), rec.textFunction (rec.current()));
                knob->m_sendFun (0.25f);
                knob->m_sendFun (0.75f);
                knob->m_endFun();
                EXPECT_EQ (log.take(), gesture (*effect, row.param, 2));
                if (row.binding == Binding::standard && rec.numChoices() < 2)
                {
                    EXPECT_EQ (rec.value.load(), 0.75f);
                }
                if (row.binding == Binding::standard)
                {
                    EXPECT_EQ (knob->m_defaultFun(), shownOnKnob (row, rec.defaultValue.load(), rec.numChoices()));
                }
            }
            else if (auto* label = dynamic_cast<juce::Label*> (c))
            {
                auto* choicePanel = dynamic_cast<ChoicePanel*> (panel);
                ASSERT_NE (choicePanel, nullptr);
                for (size_t k = 0; k < choicePanel->numSelectors(); ++k)
                {
                    auto& s = choicePanel->selector (k);
                    if (s.label != label)
                        continue;
                    const int to = s.getCurrentIndex() == 0 ? 1 : 0;
                    s.choose (to);
                    EXPECT_EQ (log.take(), gesture (*effect, row.param));
                    EXPECT_EQ (ParamConversion::choiceIndex (rec.value.load(), rec.numChoices()), to);
                    EXPECT_EQ (label->getText(), s.getNames()[to]);
                }
            }
        }

        // Values from the plug-in move the controls and send nothing back.
        for (const auto& row : table->rows)
        {
            auto* c = controlOf (*panel, row);
            if (c == nullptr || row.binding != Binding::standard)
                continue;
            SCOPED_TRACE (std::string (kindName (row.kind)) + " " + std::to_string (row.param) + " " + row.caption);
            const int index = effect->getParamIndex (row.param);
            if (auto* sw = dynamic_cast<BitmapSwitch*> (c))
            {
                for (bool on : { true, false, false })
                {
                    plugin->setParameterValue (index, true, true, on ? 1.0f : 0.0f);
                    log.take();
                    host->deliver();
                    EXPECT_EQ (sw->m_state, on);
                }
            }
            else if (auto* knob = dynamic_cast<BitmapKnob*> (c))
            {
                for (float v : { 0.0f, 0.3f, 0.999f, 1.0f })
                {
                    plugin->setParameterValue (index, true, true, v);
                    log.take();
                    host->deliver();
                    const float shown = shownOnKnob (row, v, record (*effect, row.param).numChoices());
                    EXPECT_EQ (knob->m_value, shown);
                    EXPECT_EQ (knob->m_frameView.frameIndexFor (knob->m_frameView.m_value), std::min ((int) (128.0f * shown), 127));
                }
            }
            EXPECT_TRUE (log.take().empty()) << "an update sends nothing back";
        }
        // Indices outside the panel's list change nothing.
        for (int bad : { -1, effect->getNumParams(), 1000 })
            panel->paramValueChanged (bad, record (*effect, 0).snapshot());
        EXPECT_TRUE (log.take().empty());

        // A knob dragged with the mouse changes the effect's sound.
        const auto* dragged = soundKnobOf (*table);
        ASSERT_NE (dragged, nullptr);
        plugin->setParameterValue (effect->getParamIndex (dragged->param), true, true, 0.5f);
        for (const auto& row : table->rows)   // every switch on: the effect and each of its parts run
            if (row.kind == ControlKind::toggle)
                plugin->setParameterValue (effect->getParamIndex (row.param), true, true, 1.0f);
        host->deliver();
        auto* knob = static_cast<BitmapKnob*> (controlOf (*panel, *dragged));
        rack().removeEffect (0);   // instance 2 alone in the chain (the column is not rebuilt meanwhile)
        const auto before = renderSine (rack());
        MouseDriver mouse (*host);
        guitest::FakePointer pointer;
        const auto centre = host->getLocalPoint (knob, knob->getLocalBounds().getCentre());
        pointer.position = { 600, 600 };
        mouse.press (*knob, centre);
        for (int step = 1; step <= 6; ++step)
        {
            pointer.position = { 600, 600 - 20 * step };
            mouse.drag (centre + juce::Point<int> (0, 2 * step));
        }
        mouse.release (centre + juce::Point<int> (0, 12));
        EXPECT_GT (std::abs (record (*effect, dragged->param).value.load() - 0.5f), 0.2f) << "the drag turned the knob";
        const auto after = renderSine (rack());
        if (soundFollowsKnobs (table->typeID))
        {
            EXPECT_GT (rmsOf (after, &before), 0.02 * rmsOf (before)) << "the sound changed with " << dragged->caption;
        }
        log.take();

    }
}

INSTANTIATE_TEST_SUITE_P (AllTypes, EveryPanel, ::testing::ValuesIn (panelTables().begin(), panelTables().end()), caseName);

TEST (PanelTypes, EveryTypeOfTheRackHasATableWithRows)
{
    ASSERT_EQ (panelTables().size(), (size_t) numPanelTypes);
    for (int type = firstTypeID; type <= lastTypeID; ++type)
    {
        const auto* table = panelTableFor (type);
        ASSERT_NE (table, nullptr) << type;
        EXPECT_EQ (table->typeID, type);
        EXPECT_FALSE (table->rows.empty()) << table->effectName;
    }
}

TEST (PanelArtwork, NeighbouringKnobScalesNeverMeetAndShowPastTheirKnobs)
{
    for (const auto* table : panelTables())
    {
        SCOPED_TRACE (table->effectName);
        const auto* layout = gvn::resources::layoutFor (table->background);
        ASSERT_NE (layout, nullptr);
        for (const auto& a : layout->rows)
        {
            if (a.well != Well::round)
                continue;
            const auto ringA = gvn::resources::knobRingOf (*layout, a);
            // The knob's cap covers all but the outer 8 % of its square: the scale shows beyond it.
            EXPECT_GE (ringA.outer, (float) std::min (a.width, a.height) * 0.42f + 1.5f) << a.caption << " shows its scale";
            EXPECT_LT (ringA.recess, ringA.outer);
            for (const auto& b : layout->rows)
            {
                if (&b == &a || b.well != Well::round)
                    continue;
                const auto ringB = gvn::resources::knobRingOf (*layout, b);
                const float distance = std::hypot (ringA.cx - ringB.cx, ringA.cy - ringB.cy);
                EXPECT_LT (ringA.outer + ringB.outer, distance) << "the scales of " << a.caption << " and " << b.caption << " meet";
            }
        }
    }
}

TEST (PanelArtwork, NameStandsOnThePlateClearOfItsEdgeAndOfEveryControl)
{
    juce::MemoryBlock bytes;
    juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (bytes);
    ASSERT_GT (bytes.getSize(), 0u);
    const ImagePainter painter (juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize()));
    for (const auto* table : panelTables())
    {
        SCOPED_TRACE (table->effectName);
        const auto* entry = gvn::resources::find (table->background);
        ASSERT_NE (entry, nullptr);
        const auto title = painter.panelTitle (*entry);
        EXPECT_TRUE (title.plate.reduced (4.0f).contains (title.area))
            << "the name " << title.area.toString() << " stands 4 pixels inside the plate " << title.plate.toString();
        EXPECT_LE (title.size, title.area.getHeight()) << "the words fit their box";
        for (const auto& row : table->rows)
            if (row.buildsControl())
            {
                EXPECT_FALSE (title.area.intersects (juce::Rectangle<int> (row.x, row.y, row.width, row.height).toFloat()))
                    << "the name lies over the control of index " << row.param;
            }
    }
}

TEST (PanelArtwork, EveryOnButtonIsAtLeastTheCommonSize)
{
    // The on/off switch with the mount the background draws around it (an artwork row holding
    // it): never narrower or lower than the common on-button.
    constexpr int commonWidth = 38, commonHeight = 29;
    for (const auto* table : panelTables())
    {
        SCOPED_TRACE (table->effectName);
        const auto on = std::find_if (table->rows.begin(), table->rows.end(),
                                      [] (const ControlRow& r) { return r.kind == ControlKind::toggle && r.param == 0; });
        if (on == table->rows.end())
            continue;   // a panel without an on/off switch (the Cabinets)
        juce::Rectangle<int> footprint (on->x, on->y, on->width, on->height);
        for (const auto& row : table->rows)
            if (row.kind == ControlKind::artwork && juce::Rectangle<int> (row.x, row.y, row.width, row.height).contains (footprint))
                footprint = footprint.getUnion ({ row.x, row.y, row.width, row.height });
        EXPECT_GE (footprint.getWidth(), commonWidth) << footprint.toString();
        EXPECT_GE (footprint.getHeight(), commonHeight) << footprint.toString();
    }
}

TEST (PanelArtwork, KnobsOfOneSizeShareOneScale)
{
    for (const auto* table : panelTables())
    {
        SCOPED_TRACE (table->effectName);
        const auto* layout = gvn::resources::layoutFor (table->background);
        ASSERT_NE (layout, nullptr);
        for (const auto& a : layout->rows)
            for (const auto& b : layout->rows)
                if (a.well == Well::round && b.well == Well::round && a.width == b.width && a.height == b.height)
                {
                    EXPECT_EQ (gvn::resources::knobRingOf (*layout, a).outer, gvn::resources::knobRingOf (*layout, b).outer)
                        << a.caption << " and " << b.caption;
                }
    }
}

TEST_F (PanelConformanceTest, StepperAndWahXArtworkLeavesEveryCaptionReadable)
{
    const auto captionsOf = [] (const char* image)
    {
        std::vector<std::string> words;
        if (const auto* layout = gvn::resources::layoutFor (image))
            for (const auto& row : layout->rows)
                if (row.place != CaptionPlace::none && row.caption[0] != 0)
                    words.emplace_back (row.caption);
        return words;
    };
    const auto has = [] (const std::vector<std::string>& words, const char* w)
    { return std::find (words.begin(), words.end(), w) != words.end(); };

    // The Stepper names each of its three charts; the general check above shows them uncovered.
    const auto stepper = captionsOf ("/effect_bg_Stepper.png");
    for (const char* chart : { "pan", "volume", "filter" })
        EXPECT_TRUE (has (stepper, chart)) << chart;

    // The WahX's Min, Max and Q captions travel with the type's picture, which covers the
    // background behind those knobs: each of the seven pictures carries them, readable with the
    // knobs over it.
    HostLog log (*plugin, rack());
    auto& slot = slotOfSecondInstance (123495, log);
    auto& panel = dynamic_cast<WahXEffectGlut&> (*slot.getPanel());
    for (int t = 0; t < WahXEffectGlut::numTypes; ++t)
    {
        const auto& look = WahXEffectGlut::types[(size_t) t];
        SCOPED_TRACE (look.name);
        panel.typeSelector().choose (t);
        log.take();
        ASSERT_EQ (panel.getType(), t);
        const auto words = captionsOf (look.picture);
        for (const char* knob : { "min", "max", "Q" })
            EXPECT_TRUE (has (words, knob)) << knob;
        auto printed = backgroundAlone (panel);
        {
            juce::Graphics g (printed);
            g.drawImageAt (ResourcesPool::load (look.picture), WahXEffectGlut::pictureX, WahXEffectGlut::pictureY);
        }
        const auto shown = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        expectEveryCaptionReadable (shown, printed, *gvn::resources::layoutFor (look.picture),
                                    { WahXEffectGlut::pictureX, WahXEffectGlut::pictureY });
        expectEveryCaptionReadable (shown, printed, *gvn::resources::layoutFor ("/effect_bg_WahX.png"), {});
        if (t == 3)
        {
            const juce::File file = juce::File (GORVANTH_GUI_SNAPSHOT_DIR).getChildFile ("panels/WahX-WAX46.png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shown, out);
        }
    }
}

TEST_F (PanelConformanceTest, AmpModelSelectorListsSixteenModelsAndSendsOnlyTheUsersChoice)
{
    HostLog log (*plugin, rack());
    auto& slot = slotOfSecondInstance (123481, log);
    auto& panel = dynamic_cast<ChoicePanel&> (*slot.getPanel());
    auto& model = panel.selector (0);
    const auto one = gesture (*slot.effect, 1);
    const char* names[] = { "Armageddon", "Flamethrower", "AmericanAMP", "BritishAMP", "LaserGun", "MetalSolo",
                            "OverdriveRed", "OverdriveBlue", "OverdriveYellow", "OverdriveWhite", "SoftDistortion",
                            "MetalClean", "Wooden3", "Wooden1", "Wooden2", "BassAMP" };
    ASSERT_EQ (model.getNames().size(), 16);
    const auto menu = model.buildMenu();
    EXPECT_EQ (menu.getNumItems(), 16);
    juce::PopupMenu::MenuItemIterator items (menu);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (model.getNames()[k], names[k]);
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, k + 1);
        EXPECT_EQ (items.getItem().text, names[k]);
        EXPECT_FALSE (items.getItem().isTicked);
    }
    EXPECT_EQ (model.label->getBounds(), juce::Rectangle<int> (92, 12, 123, 13));
    EXPECT_EQ (model.button->getBounds(), juce::Rectangle<int> (219, 9, 20, 21));

    // A stored model is shown; the update sends nothing back.
    auto& type = record (*slot.effect, 1);
    plugin->setParameterValue (slot.effect->getParamIndex (1), true, true, 0.5f);
    log.take();
    host->deliver();
    EXPECT_EQ (model.label->getText(), "OverdriveYellow");
    EXPECT_TRUE (log.take().empty());

    model.menuChosen (6);   // "MetalSolo"
    EXPECT_EQ (log.take(), one);
    EXPECT_EQ (ParamConversion::choiceIndex (type.value.load(), 16), 5);
    EXPECT_EQ (model.label->getText(), "MetalSolo");
    model.menuChosen (6);
    model.menuChosen (0);   // dismissed
    EXPECT_TRUE (log.take().empty());

    // Ctrl-wheel over the label: each notification reaches the panel twice (the label passes it
    // up and the panel listens to the label), so -0.25 steps on and -0.2 needs a second turn.
    const auto wheelOverLabel = [&] (float delta, juce::ModifierKeys mods)
    {
        const auto e = guitest::eventAt (*model.label, model.label->getScreenBounds().getCentre(), mods);
        model.label->mouseWheelMove (e, guitest::wheel (delta));
        panel.mouseWheelMove (e, guitest::wheel (delta));
    };
    wheelOverLabel (-0.25f, guitest::ctrl);
    EXPECT_EQ (model.getCurrentIndex(), 6);
    wheelOverLabel (-0.2f, guitest::ctrl);
    EXPECT_EQ (model.getCurrentIndex(), 6);
    wheelOverLabel (-0.2f, guitest::ctrl);
    EXPECT_EQ (model.getCurrentIndex(), 7);
    EXPECT_EQ (ParamConversion::choiceIndex (type.value.load(), 16), 7);
    wheelOverLabel (0.5f, guitest::ctrl);
    EXPECT_EQ (model.getCurrentIndex(), 6);
    model.choose (15);
    log.take();
    wheelOverLabel (-0.5f, guitest::ctrl);
    EXPECT_EQ (model.getCurrentIndex(), 15);
    EXPECT_EQ (model.getWheelSum(), 0.0f);
    model.choose (0);
    log.take();
    wheelOverLabel (0.5f, guitest::ctrl);
    EXPECT_EQ (model.getCurrentIndex(), 0);
    EXPECT_TRUE (log.take().empty()) << "nothing past either end";

    // Without the key the wheel leaves the model alone; over a switch even with the key.
    wheelOverLabel (-1.0f, guitest::button);
    auto& sw = *controlOf (panel, panel.table.rows[2]);
    const auto e = guitest::eventAt (sw, sw.getScreenBounds().getCentre(), guitest::ctrl);
    sw.mouseWheelMove (e, guitest::wheel (-1.0f));
    EXPECT_EQ (model.getCurrentIndex(), 0);
    EXPECT_TRUE (log.take().empty());
}

TEST_F (PanelConformanceTest, CabinetSelectorsListTheLibraryAndShowStoredChoicesClampedWithoutWritingThem)
{
    HostLog log (*plugin, rack());
    auto& slot = slotOfSecondInstance (123482, log);
    auto& panel = dynamic_cast<ChoicePanel&> (*slot.getPanel());
    ASSERT_EQ (panel.numSelectors(), 4u);
    juce::StringArray library;
    EffectRack::CabinetEffectModelSharedData::getIRNames (library);
    ASSERT_GE (library.size(), 66);
    const int params[] = { 0, 1, 6, 7 };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (panel.selector (k).getNames(), library);
        EXPECT_EQ (panel.selector (k).paramIndex, params[k]);
        EXPECT_EQ (panel.selector (k).buildMenu().getNumItems(), library.size());
    }

    // Another view moves selector 3; the last entry is shown and nothing goes back.
    const int type3 = slot.effect->getParamIndex (6);
    plugin->setParameterValue (type3, true, true, 1.0f);
    log.take();
    host->deliver();
    EXPECT_EQ (panel.selector (2).label->getText(), library[library.size() - 1]);
    EXPECT_TRUE (log.take().empty());
    panel.selector (2).menuChosen (3);
    EXPECT_EQ (log.take(), gesture (*slot.effect, 6));
    EXPECT_EQ (ParamConversion::choiceIndex (record (*slot.effect, 6).value.load(), record (*slot.effect, 6).numChoices()), 2);
    EXPECT_EQ (panel.selector (2).label->getText(), library[2]);

    // Two Ctrl-wheel notifications of +0.25 over label 2 step it back by one, -0.5 on by one.
    auto& second = panel.selector (1);
    second.choose (5);
    log.take();
    second.wheel (0.25f);
    EXPECT_EQ (second.getCurrentIndex(), 5);
    second.wheel (0.25f);
    EXPECT_EQ (second.getCurrentIndex(), 4);
    second.wheel (-0.5f);
    EXPECT_EQ (second.getCurrentIndex(), 5);
    EXPECT_EQ (ParamConversion::choiceIndex (record (*slot.effect, 1).value.load(), record (*slot.effect, 1).numChoices()), 5);
}

TEST (CabinetsPanelLists, EmptyAndLongListsAreHandled)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto empty = makeCabinetsPanelWith ({});
    for (size_t k = 0; k < 4; ++k)
    {
        auto& s = empty->selector (k);
        EXPECT_EQ (s.label->getText(), "");
        EXPECT_EQ (s.getCurrentIndex(), 0);
        s.openMenu();   // nothing to show
        s.choose (3);
        s.wheel (-1.0f);
        s.showChoice (7);
        EXPECT_EQ (s.getCurrentIndex(), 0);
        EXPECT_EQ (s.buildMenu().getNumItems(), 0);
    }

    juce::StringArray many;
    for (int k = 0; k < 90; ++k)
        many.add ("response " + juce::String (k));
    auto full = makeCabinetsPanelWith (many);
    auto& s = full->selector (3);
    EXPECT_EQ (s.label->getText(), "response 0");
    s.showChoice (500);
    EXPECT_EQ (s.label->getText(), "response 89");
    s.showChoice (-4);
    EXPECT_EQ (s.label->getText(), "response 0");
    EXPECT_EQ (s.buildMenu().getNumItems(), 90);
}

TEST_F (PanelConformanceTest, FullODSelectorSendsHighPassUpToTheMiddleAndKeepsItsOwnPosition)
{
    HostLog log (*plugin, rack());
    auto& slot = slotOfSecondInstance (123499, log);
    auto& panel = dynamic_cast<TablePanel&> (*slot.getPanel());
    auto& selector = dynamic_cast<BitmapKnob&> (*controlOf (panel, panel.table.rows[1]));
    auto& hplp = record (*slot.effect, 1);
    // Exactly 0.5 shows the lever down yet sends "HP".
    for (auto [v, sent, frame] : { std::tuple { 0.0f, true, 0 }, { 0.49f, true, 0 }, { 0.5f, true, 1 }, { 0.51f, false, 1 }, { 1.0f, false, 1 } })
    {
        selector.m_value = v;
        selector.showValue (v);
        selector.m_sendFun (v);
        EXPECT_EQ (ParamConversion::choiceIndex (hplp.value.load(), 2) == 1, sent) << v;
        EXPECT_EQ (selector.m_frameView.frameIndexFor (v), frame) << v;
    }
    // The "HP" sent from the middle comes back and puts the lever up.
    plugin->setParameterValue (slot.effect->getParamIndex (1), true, true, 0.0f);
    log.take();
    host->deliver();
    selector.m_value = 0.5f;
    selector.showValue (0.5f);
    selector.m_sendFun (0.5f);
    log.take();
    host->deliver();
    EXPECT_EQ (selector.m_value, 0.0f);
    log.take();
    for (bool on : { true, false })
    {
        plugin->setParameterValue (slot.effect->getParamIndex (1), true, true, on ? 1.0f : 0.0f);
        log.take();
        host->deliver();
        EXPECT_EQ (selector.m_value, on ? 0.0f : 1.0f);
    }
    // An update that reads as the selector's position already does leaves a part-way position
    // where it is (every send comes back so, and the steps of a drag or the wheel add up); one
    // that reads otherwise puts it at the update's end.
    for (auto [from, on, to] : { std::tuple { 0.7f, false, 0.7f }, { 0.7f, true, 0.0f }, { 0.3f, true, 0.3f }, { 0.3f, false, 1.0f } })
    {
        selector.m_value = from;
        selector.showValue (from);
        plugin->setParameterValue (slot.effect->getParamIndex (1), true, true, on ? 1.0f : 0.0f);
        log.take();
        host->deliver();
        EXPECT_EQ (selector.m_value, to) << from << (on ? " HP" : " LP");
        EXPECT_EQ (selector.m_frameView.frameIndexFor (selector.m_frameView.m_value), on ? 0 : 1) << from << (on ? " HP" : " LP");
    }
    EXPECT_TRUE (log.take().empty());
    EXPECT_EQ (selector.m_defaultFun(), hplp.defaultValue.load() >= 0.5f ? 0.0f : 1.0f);
}
