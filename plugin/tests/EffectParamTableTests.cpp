// The 1049 declarations as the plug-ins build them: the index map of every effect type, the names
// the host and saved states see, the flags, the defaults and choices, the binding of every copy to
// its effect instance and the 102 chain positions, and the golden list of all rows.

#include "Golden.h"
#include "AmpModels.h"
#include "EffectParamTable.h"
#include "EffectParams.h"
#include "InstrumentTestPlugin.h"
#include "RackTestHost.h"
#include "TestSignals.h"
#include "WahX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

using gvn::params::test::InstrumentTestPlugin;

namespace
{
/** One row of the index map: type identifier, name prefix, parameters per instance, first and
    last internal index, first and last host index (-1: none visible) and the hidden locals. */
struct TypeMapRow
{
    // The distance from 123476, the lowest identifier, fixes the chain position: instance n of a
    // type sits at 3 * (typeID - 123476) + n - 1.
    int typeID;
    const char* prefix;
    // Counted for one instance. The three instances together take 3 * params internal indices, so
    // the Compressor's 12 fill 92 to 127.
    int params;
    int firstInternal, lastInternal;
    // Hidden parameters take no host index, so this span can be shorter than the internal one: the
    // Utility has 21 internal indices but 15 host indices, 307 to 321.
    int firstHost, lastHost;
    // Numbers of locals counted from 0, not internal indices. The Compressor's 6 hides 92 + 3 * 6
    // = 110 up to 112, its Lookahead in all three instances.
    std::set<int> hidden;
};

// Both ends are included: range (7, 54) gives the Stepper's 48 step locals. A last below first
// gives an empty set.
std::set<int> range (int first, int last)
{
    std::set<int> s;
    for (int k = first; k <= last; ++k)
        s.insert (k);
    return s;
}

// The effect types in declaration order, as the index map gives them.
const std::vector<TypeMapRow> typeMap {
    { 123476, "Boost", 7, 50, 70, 34, 54, {} },
    { 123477, "Screamer", 4, 71, 82, 55, 66, {} },
    { 123478, "Overdrive", 3, 83, 91, 67, 75, {} },
    { 123489, "Compressor", 12, 92, 127, 76, 108, { 6 } },
    { 123480, "PEQ", 14, 128, 169, 109, 150, {} },
    { 123479, "EQ12", 14, 170, 211, 151, 192, {} },
    { 123482, "Cabinets", 24, 212, 283, -1, -1, range (0, 23) },
    { 123487, "Wah-wah", 7, 284, 304, 193, 213, {} },
    { 123488, "Talker", 7, 305, 325, 214, 234, {} },
    { 123483, "Tremolo", 7, 326, 346, 235, 255, {} },
    { 123484, "Flanger", 9, 347, 373, 256, 282, {} },
    { 123485, "Chorus", 8, 374, 397, 283, 306, {} },
    { 123494, "Utility", 7, 398, 418, 307, 321, { 1, 3 } },
    { 123491, "Tap Delay", 23, 419, 487, 322, 390, {} },
    { 123490, "Pingpong Delay", 9, 488, 514, 391, 417, {} },
    { 123492, "Reverb", 5, 515, 529, 418, 432, {} },
    { 123493, "Stepper", 55, 530, 694, 433, 453, range (7, 54) },
    { 123486, "Phaser", 10, 695, 724, 454, 483, {} },
    { 123481, "AMP", 9, 725, 751, 484, 507, { 1 } },
    { 123495, "Wah X", 11, 767, 799, 514, 546, {} },
    { 123496, "PitchPedal", 5, 800, 814, 547, 561, {} },
    { 123497, "Octave", 6, 815, 832, 562, 579, {} },
    { 123498, "HammerMetal", 5, 833, 847, 580, 594, {} },
    { 123499, "FullOD", 5, 848, 862, 595, 609, {} },
    { 123500, "FuzzFuzz", 3, 863, 871, 610, 618, {} },
    { 123501, "MainTank", 7, 872, 892, 619, 639, {} },
    { 123502, "DriveSound", 4, 893, 904, 640, 651, {} },
    { 123503, "SuperDrunk", 4, 905, 916, 652, 663, {} },
    { 123504, "BigBuff", 4, 917, 928, 664, 675, {} },
    { 123505, "Voc30", 9, 929, 955, 676, 702, {} },
    { 123506, "TenderRev", 6, 956, 973, 703, 720, {} },
    { 123507, "BassGuy", 7, 974, 994, 721, 741, {} },
    { 123508, "Brit800", 8, 995, 1018, 742, 765, {} },
    { 123509, "MetalBall", 10, 1019, 1048, 766, 795, {} },
};

// The effects are declared in two blocks. Below 50 and from 752 to 766 lie the instrument's own
// parameters.
bool isEffectIndex (int i) { return (i >= 50 && i <= 751) || (i >= 767 && i <= 1048); }

} // namespace

/** The plug-in with its 102 effects, built once per program for the read-only checks. */
class EffectDeclarations : public ::testing::Test
{
protected:
    // GoogleTest calls this once, before the suite's first test. Both flags are set, so the
    // plug-in is fully declared and owns a chain and the effect instances.
    static void SetUpTestSuite() { built = std::make_unique<InstrumentTestPlugin> (true, true); }
    // Destroys the plug-in after the suite's last test instead of leaving it to the destruction of
    // statics at program exit.
    static void TearDownTestSuite() { built.reset(); }
    // The tests of the suite share this object, so one that changed a parameter would spoil the
    // defaults another expects. A test that has to write builds a plug-in of its own.
    static InstrumentTestPlugin& fullPlugin() { return *built; }

private:
    static inline std::unique_ptr<InstrumentTestPlugin> built;
};

// Walks the table twice: along all indices to prove that the host indices count up without gaps,
// then type by type to compare names, visibility and effect instances with typeMap. The last part
// checks the switch that opens each instance.
TEST_F (EffectDeclarations, EveryTypeFollowsTheIndexMap)
{
    auto& plugin = fullPlugin();
    // The loops below use fixed indices, so a wrong total ends the test here.
    ASSERT_EQ (plugin.getNumParams(), 1049);
    ASSERT_EQ (plugin.getNumHostParameters(), 796);

    // Host index = place among the visible ones, across all 1049.
    int visible = 0;
    for (int i = 0; i < plugin.getNumParams(); ++i)
    {
        const auto& p = plugin.parameter (i);
        if (p.hostIndex >= 0)
        {
            // A visible parameter's host index must equal the number of visible ones met before
            // it, and the host's entry must lead back to the same internal index. Index 50, for
            // example, has host index 34 because 16 of the 50 before it are hidden.
            EXPECT_EQ (p.hostIndex, visible) << p.name;
            EXPECT_EQ (plugin.hostParameter (visible)->index, i);
            ++visible;
        }
    }
    EXPECT_EQ (visible, 796);

    for (const auto& type : typeMap)
    {
        SCOPED_TRACE (type.prefix);
        // Checks the expected row itself before it is used: for the Boost, 70 - 50 + 1 = 21 = 3 *
        // 7.
        EXPECT_EQ (type.lastInternal - type.firstInternal + 1, 3 * type.params);
        int firstHost = -1, lastHost = -1;
        for (int k = 0; k < type.params; ++k)
            for (int n = 1; n <= 3; ++n)
            {
                // The three copies of a local lie side by side, not instance after instance. For
                // the Compressor, k = 6 and n = 3 give 92 + 18 + 2 = 112, "Compressor Lookahead
                // 3".
                const auto index = type.firstInternal + 3 * k + n - 1;
                const auto& p = plugin.parameter (index);
                EXPECT_TRUE (p.name.startsWith (juce::String (type.prefix) + " ")) << p.name;
                // The blank before the number matters: without it a name ending in 12 would pass
                // as copy 2.
                EXPECT_TRUE (p.name.endsWith (" " + juce::String (n))) << p.name;
                EXPECT_EQ (p.hostIndex < 0, type.hidden.count (k) == 1) << p.name;
                if (p.hostIndex >= 0)
                {
                    // The loops visit rising internal indices, and host indices rise with them, so
                    // the first visible one is the lowest and the last one assigned is the
                    // highest. Cabinets never gets here and keeps -1 for both.
                    firstHost = firstHost < 0 ? p.hostIndex : firstHost;
                    lastHost = p.hostIndex;
                }

                // Instance n of the type holds local k at F + 3k + n - 1.
                auto* effect = plugin.chain->getRegistered (3 * (type.typeID - 123476) + n - 1);
                // Ends the test before a null pointer is used in the lines below.
                ASSERT_NE (effect, nullptr);
                EXPECT_EQ (effect->getTypeID(), type.typeID);
                EXPECT_EQ (effect->getParamIndex (k), index) << p.name;
                if (k == 0)
                {
                    // The count belongs to the instance, so checking it at the first local is
                    // enough.
                    EXPECT_EQ (effect->getNumParams(), type.params);
                }
            }
        EXPECT_EQ (firstHost, type.firstHost);
        EXPECT_EQ (lastHost, type.lastHost);
    }

    // The first local of every instance is its switch, named "<prefix> On n", except Cabinets
    // (no switch) and Stepper ("Stepper Vol On n"); the chain's crossfade relies on it.
    for (const auto& type : EffectRack::rackEffectTypes)
    {
        auto* effect = plugin.chain->getRegistered (3 * (type.typeID - 123476));
        // A switch is recognised by two choices and " On " in the name. "Boost On 1" passes, while
        // "Cabinets 1 Type 1" with its 512 choices does not, so hasOnOffSwitch must be false
        // there. The position used is that of instance 1.
        EXPECT_EQ (type.hasOnOffSwitch, effect->param (0).numChoices() == 2 && effect->param (0).name.contains (" On ")) << type.className;
    }
    EXPECT_EQ (plugin.parameter (212).name, "Cabinets 1 Type 1");
    EXPECT_EQ (plugin.parameter (530).name, "Stepper Vol On 1");
    for (const auto& type : typeMap)
        if (type.typeID != 123482 && type.typeID != 123493)
        {
            // One past the first index is local 0 of instance 2, for example 51 for the Boost.
            EXPECT_EQ (plugin.parameter (type.firstInternal + 1).name, juce::String (type.prefix) + " On 2");
        }
}

// Spot checks where the numbering is easiest to shift: beside hidden parameters, at the ends of
// types and around the instrument block. Index 109 has host index 93, 110 to 112 are hidden, and
// 113 goes on with 94.
TEST_F (EffectDeclarations, KnownIndicesCarryTheirNamesAndHostIndices)
{
    auto& plugin = fullPlugin();
    struct Named { int index, host; const char* name; };
    const Named named[] {
        { 50, 34, "Boost On 1" }, { 54, 38, "Boost Bottom Gain 2" }, { 57, 41, "Boost Low Freq. 2" },
        { 109, 93, "Compressor SC Peak-gain 3" }, { 110, -1, "Compressor Lookahead 1" }, { 112, -1, "Compressor Lookahead 3" },
        { 113, 94, "Compressor Thr. 1" }, { 134, 115, "PEQ Band 1 Gain. 1" }, { 143, 124, "PEQ Band 2 Gain 1" },
        { 208, 189, "EQ12 Band 12 Gain 3" }, { 211, 192, "EQ12 Level 3" }, { 212, -1, "Cabinets 1 Type 1" },
        { 276, -1, "Cabinets 3 Pan 2" }, { 283, -1, "Cabinets 4 Pan 3" }, { 284, 193, "Wah-wah On 1" },
        { 319, 228, "Talker LFO Speed 3" }, { 346, 255, "Tremolo Level 3" }, { 347, 256, "Flanger On 1" },
        { 369, 278, "Flanger Mix 2" }, { 393, 302, "Chorus Mix 2" }, { 397, 306, "Chorus Level 3" },
        { 398, 307, "Utility On 1" }, { 400, 309, "Utility On 3" }, { 401, -1, "Utility Left Delay 1" },
        { 404, 310, "Utility Left Vol. 1" }, { 409, -1, "Utility Right Delay 3" }, { 446, 349, "Tap Delay Rate 1" },
        { 467, 370, "Tap Delay Depth 1" }, { 528, 431, "Reverb Mix 2" }, { 529, 432, "Reverb Mix 3" },
        { 530, 433, "Stepper Vol On 1" }, { 551, -1, "Stepper Vol Step 1 1" }, { 564, -1, "Stepper Vol Step 5 2" },
        { 694, -1, "Stepper Filter Step 16 3" }, { 695, 454, "Phaser On 1" }, { 724, 483, "Phaser Level 3" },
        { 727, 486, "AMP On 3" }, { 728, -1, "AMP Type 1" }, { 730, -1, "AMP Type 3" }, { 731, 487, "AMP Drive 1" },
        { 751, 507, "AMP Level 3" },
        // The instrument's parameters between the two effect groups.
        { 752, 508, "pitch" }, { 757, 513, "muting cc mod. P.M. pressure" }, { 759, -1, "legato release time" },
        { 766, -1, "gvn_v_1_1_random_pitch_sustain_change" },
        { 767, 514, "Wah X On 1" }, { 773, 520, "Wah X Env. Peak 1" }, { 776, 523, "Wah X Env. Depth. 1" },
        { 782, 529, "Wah X LFO Speed. 1" }, { 892, 639, "MainTank Level 3" }, { 893, 640, "DriveSound On 1" },
        { 1048, 795, "MetalBall Level 3" },
    };
    const auto& hostList = plugin.getParameters();
    for (const auto& [index, host, name] : named)
    {
        EXPECT_EQ (plugin.parameter (index).name, juce::String (name)) << index;
        EXPECT_EQ (plugin.parameter (index).hostIndex, host) << name;
        if (host >= 0)
        {
            // Asks the list JUCE hands to the host, so the name is checked at the place where a
            // host finds it, not just in the plug-in's own table.
            EXPECT_EQ (hostList[host]->getName (100), juce::String (name)) << host;
        }
    }
    // The host's list opens with 34 instrument parameters, 0 to 33; "Boost On 1" follows at 34.
    EXPECT_EQ (hostList[0]->getName (100), "doubling");
    EXPECT_EQ (hostList[33]->getName (100), "bypass all effects");
}

TEST_F (EffectDeclarations, FlagsStoreModesSectionsAndControllers)
{
    auto& plugin = fullPlugin();
    // Internal indices of the instrument parameters that must not send events. Effect parameters
    // are left out because the whole group is off.
    const std::set<int> timedOffInstrument { 7, 14, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42, 43, 47, 49 };
    for (int i = 0; i < plugin.getNumParams(); ++i)
    {
        const auto& p = plugin.parameter (i);
        // True for the instrument parameters outside the set, such as 36 or the whole block from
        // 752 to 766. A parameter added to the instrument has to be entered above if it sends no
        // events.
        const bool timed = ! isEffectIndex (i) && timedOffInstrument.count (i) == 0;
        EXPECT_EQ (p.sendsEvents, timed) << i << " " << p.name;
        EXPECT_EQ (p.reclaimController, i == 36) << p.name;
        EXPECT_EQ (p.keepOnReset, i >= 44 && i <= 47) << p.name;
        // Three cases: 43 has mode 0, the four that survive a reset (44 to 47) have mode 2, and
        // the others have mode 1.
        EXPECT_EQ (p.storeMode, i == 43 ? 0 : (i >= 44 && i <= 47) ? 2 : 1) << p.name;
        if (isEffectIndex (i))
        {
            EXPECT_EQ (p.section, 2) << p.name;
        }
        // From here up no parameter may claim a controller by default. Lower indices are covered
        // by the golden list, which prints the controller of each row.
        if (i >= 752)
        {
            EXPECT_EQ (p.factoryController, MIDI::none) << p.name;
        }
    }
    // The lookup in the other direction: controller 64, the sustain pedal in MIDI, must lead to
    // 36, the one parameter with reclaimController set.
    EXPECT_EQ (plugin.getParamIndexByController (64), 36);
}

TEST_F (EffectDeclarations, NamesAreUnique)
{
    // A duplicate would alias a state key.
    auto& plugin = fullPlugin();
    std::set<juce::String> names;
    for (int i = 0; i < plugin.getNumParams(); ++i)
    {
        // insert reports false when the name is already in the set, so the message names the
        // second holder of a repeated name.
        EXPECT_TRUE (names.insert (plugin.parameter (i).name).second) << "duplicate name: " << plugin.parameter (i).name;
    }
}

// Compares start values exactly, without a tolerance. They are positions from 0 to 1, not real
// units; a parameter with choices stores index / count, so "Octave Voice1 1" at 12 / 49 is choice
// 12 of 49, which reads "-12".
TEST_F (EffectDeclarations, KnownParametersStartAtTheirFactoryDefaults)
{
    auto& plugin = fullPlugin();
    // Searches by name, so these checks do not depend on the index map. Names are unique, so the
    // first match is the right one. An unknown name is reported as a failure and gives -1, which
    // no expected value equals.
    auto valueOf = [&] (const juce::String& name) {
        for (int i = 0; i < plugin.getNumParams(); ++i)
            if (plugin.parameter (i).name == name)
                return plugin.parameter (i).value.load();
        ADD_FAILURE() << "no parameter " << name;
        return -1.0f;
    };

    const std::pair<const char*, float> named[] {
        { "Boost Bottom Gain 1", 0.0f }, { "Screamer Drive 1", 0.2f }, { "Screamer Tone 3", 0.8f }, { "Overdrive Drive 2", 0.375f },
        { "Compressor Lookahead 2", 0.01875f }, { "Compressor Ratio 1", 0.406249f }, { "PEQ Band 4 Q 2", 0.7f },
        { "Cabinets 2 Vol 3", 0.5f }, { "Cabinets 4 Delay 1", 0.0f }, { "Cabinets 3 Type 2", 0.0f },
        { "Wah-wah LFO Depth 1", 0.768749f }, { "Talker Pedal 2", 0.687499f }, { "Tremolo Stereo 1", 1.0f },
        { "Tremolo Depth 3", 0.649999f }, { "Tremolo Level 2", 0.5f }, { "Flanger Stereo On 2", 1.0f }, { "Flanger Level 1", 0.0f },
        { "Chorus Depth 1", 0.937501f }, { "Chorus Level 3", 0.5f }, { "Utility Left Delay 2", 0.0f }, { "Tap Delay Mix 1", 0.324999f },
        { "Tap Delay Tap1 Pan 1", 0.0f }, { "Tap Delay Tap2 Pan 2", 0.49375f }, { "Tap Delay Tap3 Pan 3", 1.0f },
        { "Pingpong Delay Depth 1", 0.0687491f }, { "Reverb Room Size 1", 0.9f }, { "Reverb Mix 2", 0.35f },
        { "Stepper Clock 1", 0.69375f }, { "Phaser Freq Width 3", 0.831251f }, { "AMP Drive 2", 0.75f }, { "AMP Type 1", 0.0f },
        { "Wah X Type 1", 2.0f / 7.0f }, { "Wah X Env. Peak 2", 0.68f }, { "Wah X LFO Speed. 3", 0.36f }, { "Wah X Pedal 1", 0.0f },
        { "PitchPedal Low 2", 0.0f }, { "PitchPedal High 3", 0.96f }, { "Octave Voice1 1", 12.0f / 49.0f },
        { "Octave Voice2 1", 36.0f / 49.0f }, { "FullOD HPLP 1", 0.0f }, { "MetalBall Ultrahigh 2", 0.5f },
    };
    for (const auto& [name, value] : named)
    {
        EXPECT_EQ (valueOf (name), value) << name;
    }

    // The 48 step defaults, alike in the three instances.
    const float vol[16] { 1.0f, 0.397059f, 1.0f, 0.544118f, 1.0f, 0.544118f, 1.0f, 0.676471f,
                          1.0f, 0.602941f, 1.0f, 0.632353f, 1.0f, 0.617647f, 1.0f, 0.485294f };
    const float pan[16] { 0.485294f, 0.705882f, 0.852941f, 0.985294f, 1.0f, 0.985294f, 0.852941f, 0.676471f,
                          0.367647f, 0.117647f, 0.0388235f, 0.0488235f, 0.0588235f, 0.0488235f, 0.0388235f, 0.117647f };
    const float filter[16] { 0.852941f, 0.794118f, 0.647059f, 0.911765f, 0.544118f, 1.0f, 0.588235f, 0.455882f,
                             0.602941f, 0.897059f, 0.426471f, 0.705882f, 0.470588f, 0.323529f, 0.764706f, 0.25f };
    for (int j = 0; j < 16; ++j)
        for (int n = 1; n <= 3; ++n)
        {
            // Volume steps start at local 7, pan at 23 and filter at 39, with 16 in each group.
            // Step 5 of the volume (j = 4) in instance 2 is 530 + 3 * 11 + 1 = 564, and filter
            // step 16 in instance 3 is 694, the Stepper's last index.
            EXPECT_EQ (plugin.parameter (530 + 3 * (7 + j) + n - 1).value.load(), vol[j]) << "volume step " << j + 1;
            EXPECT_EQ (plugin.parameter (530 + 3 * (23 + j) + n - 1).value.load(), pan[j]) << "pan step " << j + 1;
            EXPECT_EQ (plugin.parameter (530 + 3 * (39 + j) + n - 1).value.load(), filter[j]) << "filter step " << j + 1;
        }

    // Every instance starts switched off.
    for (int position = 0; position < 102; ++position)
    {
        auto* effect = plugin.chain->getRegistered (position);
        // Cabinets has no switch to ask, so its three instances are passed over.
        if (effect->hasOnOffSwitch())
        {
            EXPECT_FALSE (effect->isSwitchOn()) << effect->getName();
        }
    }
}

// Checks how a position from 0 to 1 turns into a choice and its text. The position of choice i is
// i / count: the default of "PitchPedal High 3" is 0.96 = 24 / 25, so choice 24, the text "24".
TEST_F (EffectDeclarations, ChoicesAndSwitchesAsDeclared)
{
    // Declarations only: the texts are the declared ones, before any effect installs its own.
    InstrumentTestPlugin plugin;
    auto textAt = [&] (int index, float v) {
        const auto& p = plugin.parameter (index);
        return p.textFunction ({ v, p.numChoices() });
    };

    struct Choice { int index; int count; const char* defaultText; const char* first; const char* last; };
    const Choice choices[] {
        { 728, 16, "Armageddon", "Armageddon", "BassAMP" },
        { 770, 7, "WAH 10", "Crazy Baby", "Metal Wah" },
        { 807, 25, "-24", "-24", "0" },          // "PitchPedal Low 2"
        { 811, 25, "24", "0", "24" },            // "PitchPedal High 3"
        { 818, 49, "-12", "-24", "24" },         // "Octave Voice1 1"
        { 824, 49, "12", "-24", "24" },          // "Octave Voice2 1"
        { 212, 512, "Type0", "Type0", "" },      // "Cabinets 1 Type 1"
    };
    for (const auto& c : choices)
    {
        const auto& p = plugin.parameter (c.index);
        SCOPED_TRACE (p.name);
        // The count must be right before the last choice is read and the loop below runs.
        ASSERT_EQ (p.numChoices(), c.count);
        EXPECT_EQ (textAt (c.index, p.value.load()), c.defaultText);
        EXPECT_EQ (p.choices[0], c.first);
        EXPECT_EQ (p.choices[c.count - 1], c.last);
        // Every choice reads back as itself.
        for (int i = 0; i < c.count; ++i)
        {
            const float v = (float) i / (float) c.count;
            // Checks the index as well as the text, because texts can repeat: among the cabinet
            // types, choices 0 and 10 both read "Type0". For a count such as 49 the quotient is
            // rounded, and it still must not slip to the choice below.
            EXPECT_EQ (ParamConversion::choiceIndex (v, c.count), i);
            EXPECT_EQ (textAt (c.index, v), p.choices[i]);
        }
    }
    // The AMP's models in their order; the 512 cabinet types.
    EXPECT_EQ (plugin.parameter (729).choices.joinIntoString ("|"),
               "Armageddon|Flamethrower|AmericanAMP|BritishAMP|LaserGun|MetalSolo|OverdriveRed|OverdriveBlue|"
               "OverdriveYellow|OverdriveWhite|SoftDistortion|MetalClean|Wooden3|Wooden1|Wooden2|BassAMP");
    EXPECT_EQ (textAt (213, 10.0f / 512.0f), "Type0");
    EXPECT_EQ (textAt (213, 509.0f / 512.0f), "Type9");
    // The last two of the 512 entries, 510 and 511, are empty. Position 1.0 lies past the start of
    // the last choice (511 / 512) and must still stay inside the list.
    EXPECT_EQ (textAt (213, 510.0f / 512.0f), "");
    EXPECT_EQ (textAt (213, 1.0f), "");
    // Index 851 is "FullOD HPLP 1". Position 0 selects LP, the reverse of the order in its name.
    EXPECT_EQ (plugin.parameter (851).choices.joinIntoString ("|"), "LP|HP");
    EXPECT_EQ (textAt (851, 0.0f), "LP");

    // Continuous parameters have one label, "Compressor SC Peak-Q" and the PEQ's Q the empty one.
    for (int index : { 104, 137, 164 })
    {
        EXPECT_EQ (plugin.parameter (index).choices, juce::StringArray { "" }) << plugin.parameter (index).name;
        // 2147483647 is JUCE's usual step count for a parameter without fixed steps, so the host
        // does not take the single empty label for a one-step choice.
        EXPECT_EQ (plugin.getParameters()[plugin.parameter (index).hostIndex]->getNumSteps(), 2147483647);
    }
    EXPECT_EQ (plugin.getParameters()[34]->getNumSteps(), 2);
}

// Chain positions follow the identifiers, not the order of declaration. PEQ is declared before
// EQ12, yet its identifier is one higher, so EQ12 takes positions 9 to 11 and PEQ 12 to 14.
TEST_F (EffectDeclarations, ChainPositionsFollowTheTypeIdentifiers)
{
    auto& plugin = fullPlugin();
    ASSERT_EQ (plugin.chain->getNumRegistered(), 102);
    // Type identifier, positions of instances 1 to 3 and the first internal index of the type.
    for (const auto& type : typeMap)
        for (int n = 1; n <= 3; ++n)
        {
            const int position = 3 * (type.typeID - 123476) + n - 1;
            auto* effect = plugin.chain->getRegistered (position);
            ASSERT_NE (effect, nullptr);
            EXPECT_EQ (effect->getTypeID(), type.typeID) << position;
            EXPECT_EQ (effect->getIndexInSystem(), position);
            // Instances of a type start one index apart because their copies are interleaved: the
            // Boosts start at 50, 51 and 52.
            EXPECT_EQ (effect->getFirstParamIndex(), type.firstInternal + n - 1) << type.prefix << " " << n;
        }
    // Fixed chain positions that saved chains rely on: Boost 1 at 0, Phaser 3 at 32, Utility 3 at 56, WahX 1 at 57, the
    // AMP's third at 17, MetalBall 2 at 100 and 3 at 101.
    const std::pair<int, int> named[] { { 0, 123476 }, { 17, 123481 }, { 32, 123486 }, { 56, 123494 },
                                        { 57, 123495 }, { 100, 123509 }, { 101, 123509 } };
    for (const auto& [position, typeID] : named)
    {
        EXPECT_EQ (plugin.chain->getRegistered (position)->getTypeID(), typeID) << position;
    }
    EXPECT_EQ (plugin.chain->getRegistered (17)->getFirstParamIndex(), 727);
    // MetalBall 2 starts at 1020, and its last local, 9, lies 27 further on.
    EXPECT_EQ (plugin.chain->getRegistered (100)->getParamIndex (9), 1047);
}

// Writes each parameter as one tab-separated row and compares the rows with the stored file. This
// catches changes the spot checks above miss; an intended change of the table needs the file
// updated as well.
TEST_F (EffectDeclarations, MatchTheGoldenList)
{
    auto& plugin = fullPlugin();
    juce::String actual;
    for (int i = 0; i < plugin.getNumParams(); ++i)
    {
        const auto& p = plugin.parameter (i);
        const auto n = p.numChoices();
        char defaultText[32];
        // Nine significant digits tell any two floats apart, so even the smallest change of a
        // default alters the row.
        std::snprintf (defaultText, sizeof defaultText, "%.9g", (double) p.factoryValue);
        // The kind follows from the number of choices alone, so a two-way selector such as LP|HP
        // is listed as a toggle. A hidden parameter has "-" in place of a host index.
        actual << i << "\t" << (p.hostIndex >= 0 ? juce::String (p.hostIndex) : juce::String ("-")) << "\t" << p.name << "\t"
               << (n == 1 ? "number" : n == 2 ? "toggle" : "choice") << "\t" << n << "\t" << defaultText << "\t"
               << (p.factoryController == MIDI::none ? juce::String ("none") : juce::String (p.factoryController)) << "\t"
               << p.storeMode << "\t" << p.section << "\n";
    }

    const juce::File golden (GORVANTH_ALL_PARAMS_GOLDEN);
    if (gvn::test::updateGoldenRequested())
    {
        // Written as UTF-8 without a byte order mark and with plain line feeds, so the file is the
        // same on each platform. The comparison below then runs against the new file.
        ASSERT_TRUE (golden.replaceWithText (actual, false, false, "\n"));
    }
    // Trailing line breaks are cut from both texts so that they do not count as rows. An
    // unreadable file gives an empty string and fails the size check below, which prints its path.
    const auto expected = juce::StringArray::fromLines (golden.loadFileAsString().trimEnd());
    const auto lines = juce::StringArray::fromLines (actual.trimEnd());
    ASSERT_EQ (lines.size(), 1049);
    ASSERT_EQ (expected.size(), lines.size()) << "golden file: " << golden.getFullPathName();
    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i], expected[i]) << "line " << i + 1;
    }
}

// Every instance of every type runs inside the plug-in built from the table, on its own copies,
// with the texts its handleInit installed on them.
TEST (EffectInstancesInThePlugin, EveryInstanceRunsOnItsOwnCopiesWithItsTexts)
{
    // A plug-in of its own, since the loop below switches the effects on one after another.
    InstrumentTestPlugin plugin (true, true);
    plugin.chain->prepareEffects (48000.0);
    // The chain prepares only what it holds: every effect runs on its own here.
    for (int position = 0; position < plugin.chain->getNumRegistered(); ++position)
        plugin.chain->getRegistered (position)->prepareToRun (48000.0);
    // One arena serves the 102 renders in turn, with 4 MiB on top of what a block needs. Each
    // effect must give back what it took, which is checked after its run.
    AlignedScratchArena scratch (EffectRack::RackEffectSystem::scratchBytesForBlock (16, 64) + (4 << 20), 64);

    for (int position = 0; position < 102; ++position)
    {
        auto* effect = plugin.chain->getRegistered (position);
        SCOPED_TRACE (juce::String (effect->getName()) + " at " + juce::String (position));
        // Position 100 gives 100 % 3 + 1 = 2, the second instance of its type.
        const int n = position % 3 + 1;

        // Switched on through its own copy: the later copies stay off.
        const int switchLocal = effect->hasOnOffSwitch() ? 0 : 4;   // Cabinets: slot 1 on
        // Set through the plug-in's parameter, not on the effect, so that the binding between the
        // two is what gets tested.
        plugin.setParameterValue (effect->getParamIndex (switchLocal), false, false, 1.0f);
        EXPECT_TRUE (plugin.parameter (effect->getParamIndex (switchLocal)).name.endsWith (" " + juce::String (n)));
        // Runs to the last copy of the same type: from position 99 it checks 100 and 101, from 101
        // nothing. Earlier copies are left out because their own turns have already switched them
        // on.
        for (int other = position + 1; other < position - n + 4; ++other)
            EXPECT_EQ (plugin.chain->getRegistered (other)->paramValue (switchLocal), 0.0f) << other;

        auto left = gvn::test::uniformNoise (4096, (unsigned) position, 0.5f);
        // Positions end at 101, so the offset of 500 keeps the seeds of the right channel apart
        // from those of the left.
        auto right = gvn::test::uniformNoise (4096, (unsigned) position + 500, 0.5f);
        EffectRack::RackTestHost::renderStandalone (*effect, left.data(), right.data(), 4096, scratch, {});
        // Both channels must stay finite and the left one below 100 in size. ASSERT stops at the
        // first bad sample instead of reporting thousands.
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]) && std::abs (left[i]) < 100.0f) << i;
        EXPECT_EQ (scratch.bytesInUse(), 0u);

        // The copies of a type show the same texts: each instance's handleInit reached its own.
        auto* first = plugin.chain->getRegistered (position - n + 1);
        for (int k = 0; k < effect->getNumParams(); ++k)
            for (float v : { 0.0f, 0.37f, 1.0f })
                EXPECT_EQ (effect->param (k).textFunction ({ v, effect->param (k).numChoices() }),
                           first->param (k).textFunction ({ v, first->param (k).numChoices() }))
                    << effect->param (k).name;
    }

    // Texts of the effects, not the declared defaults.
    auto textOf = [&] (int index, float v) {
        const auto& p = plugin.parameter (index);
        return p.textFunction ({ v, p.numChoices() });
    };
    EXPECT_NE (textOf (53, 0.5f), "0.50dB");      // "Boost Bottom Gain 1"
    EXPECT_NE (textOf (74, 0.5f), "0.50%");       // "Screamer Drive 1"
}

// The model lists of the AMP and the WahX are the choices their Type parameters declare.
TEST (EffectInstancesInThePlugin, ModelNamesAreTheDeclaredChoices)
{
    InstrumentTestPlugin plugin;
    juce::StringArray amps;
    for (const auto& m : EffectRack::ampModels())
        amps.add (m.name);
    EXPECT_EQ (plugin.parameter (728).choices, amps);
    EXPECT_EQ (plugin.parameter (770).choices, EffectRack::WahX::typeLabels());
}
