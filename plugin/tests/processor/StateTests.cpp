// The plug-in state: a round trip of random parameters, chain and names is byte-identical and
// sounds the same; damaged states are refused whole; the effect-rack section alone; effect-chain
// preset files by name; the preset a whole state names, as the rack loads it; the default preset.
#include "ProcessorTestSupport.h"

#include "InstrumentParams.h"
#include "TSVSerializer.h"
#include "UserDataFolder.h"

#include <TempDir.h>

#include <gtest/gtest.h>

#include <random>

using namespace gvn::plugintest;

namespace
{
constexpr double rate = 48000.0;

juce::String stateText (AudioPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toString();
}

/** Random values and defaults for every saved parameter, a few MIDI controllers, a random chain of
    up to 60 effects and random preset names. */
void randomise (VorlakPlugin& p, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < p.getNumParams(); ++i)
    {
        auto& r = p.parameter (i);
        // Cabinet types are names of the cabinet library in the state (the library decides which exist).
        if (r.section < 0 || r.storeMode != 1 || r.keepOnReset || (r.name.startsWith ("Cabinets ") && r.name.contains (" Type")))
            continue;
        const int n = r.numChoices();
        const auto pick = [&] { return n >= 2 ? ParamConversion::valueOfChoice ((int) (rng() % (unsigned) n), n) : unit (rng); };
        p.setParameterValue (i, true, true, pick());
        r.defaultValue.exchange (pick());
    }
    for (int k = 0; k < 5; ++k)
        p.assignController ((int) (rng() % 120), (int) (rng() % (unsigned) p.getNumParams()), true);

    std::vector<int> positions (VorlakPlugin::numEffectInstances);
    for (int i = 0; i < (int) positions.size(); ++i)
        positions[(size_t) i] = i;
    std::shuffle (positions.begin(), positions.end(), rng);
    positions.resize (1 + rng() % 60);
    p.getRack().replaceChain (positions);

    call<int> (p, "tellYouCurrPatch", juce::String (juce::CharPointer_UTF8 ("Patch \xc3\xa9t\xc3\xa9 ")) + juce::String ((int) seed));
    call<int> (p, "tellYouCurrPreset", juce::String ("crunch ") + juce::String ((int) (rng() % 1000)));
}

std::vector<std::vector<float>> playPhrase (VorlakPlugin& p)
{
    p.getKernel().setRandomSeed (7);
    p.getStrings().setRandomSeed (7);
    p.setNonRealtime (true);   // voices wait for the disk thread: no late data dropped
    p.prepareToPlay (rate, 256);
    const std::vector<Note> notes { { 40, 110, 0.1, 0.6 }, { 47, 90, 0.1, 0.6 }, { 52, 100, 0.1, 0.6 }, { 59, 80, 0.8, 0.5 } };
    return render (p, notesAt (notes, rate), 1.6, rate, 256);
}
} // namespace

TEST (VorlakPluginState, RoundTripIsByteIdenticalAndSoundsTheSame)
{
    demoLibrary();
    for (std::uint32_t seed : { 1u, 2u })
    {
        SCOPED_TRACE (seed);
        auto first = std::make_unique<VorlakPlugin>();
        ASSERT_TRUE (waitForLibrary());
        randomise (*first, seed);
        // Effects stay bounded in level so the comparison means something.
        first->setParameterValue (gvn::params::InstrumentParam::masterVol, true, true, 0.5f);
        const auto saved = stateText (*first);
        EXPECT_TRUE (saved.contains ("rack_effects_chain_ids\t{\"array\": ["));

        auto second = std::make_unique<VorlakPlugin>();
        second->setStateInformation (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
        EXPECT_EQ (stateText (*second), saved);
        EXPECT_EQ (second->getRack().getChainIndices(), first->getRack().getChainIndices());
        EXPECT_EQ (second->getCurrentPatchName(), first->getCurrentPatchName());

        const auto a = playPhrase (*first), b = playPhrase (*second);
        ASSERT_EQ (a[0].size(), b[0].size());
        double energy = 0.0;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < a[(size_t) c].size(); ++i)
            {
                ASSERT_EQ (a[(size_t) c][i], b[(size_t) c][i]) << "channel " << c << " frame " << i;
                energy += a[(size_t) c][i] * a[(size_t) c][i];
            }
        EXPECT_TRUE (std::isfinite (energy));
    }
}

TEST (VorlakPluginState, DamagedStatesChangeNothing)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    randomise (*p, 11);
    const auto before = stateText (*p);

    TSVSerializer good;
    ASSERT_TRUE (good.parseText (before.toRawUTF8(), before.getNumBytesAsUTF8()));
    const auto chainText = good.getString ("rack_effects_chain_ids");

    struct Case { const char* what; std::function<void (TSVSerializer&)> damage; };
    std::vector<Case> cases {
        { "a position twice", [] (TSVSerializer& s) { s.setString ("rack_effects_chain_ids", "{\"array\": [3, 40, 3]}"); } },
        { "an unknown position", [] (TSVSerializer& s) { s.setString ("rack_effects_chain_ids", "{\"array\": [3, 102]}"); } },
        { "a negative position", [] (TSVSerializer& s) { s.setString ("rack_effects_chain_ids", "{\"array\": [-1]}"); } },
        { "a fractional position", [] (TSVSerializer& s) { s.setString ("rack_effects_chain_ids", "{\"array\": [3.5]}"); } },
        { "a text position", [] (TSVSerializer& s) { s.setString ("rack_effects_chain_ids", "{\"array\": [\"3\"]}"); } },
        { "bad JSON", [] (TSVSerializer& s) { s.setString ("rack_effects_chain_ids", "{\"array\": [3, "); } },
        { "more than 60 effects", [] (TSVSerializer& s)
          {
              juce::String a = "{\"array\": [";
              for (int i = 0; i < 61; ++i)
                  a << (i > 0 ? ", " : "") << i;
              s.setString ("rack_effects_chain_ids", a + "]}");
          } },
        { "no chain key", [] (TSVSerializer& s) { TSVSerializer t; t.copyFrom (s); s.clear(); (void) t; } },
        { "no currPatch", [] (TSVSerializer& s)
          {
              TSVSerializer t;
              t.setString ("rack_effects_chain_ids", s.getString ("rack_effects_chain_ids"));
              t.setString ("currPreset", "x");
              s.clear();
              s.copyFrom (t);
          } },
        { "a NaN value", [] (TSVSerializer& s) { s.setInt ("tone knob", 0x7FC00000); } },
        { "a value above 1", [] (TSVSerializer& s) { s.setInt ("tone knob", 0x40000000); } },
        { "a NaN default", [] (TSVSerializer& s) { s.setInt ("tone knob_def", 0x7FC00000); } },
        { "controller 130", [] (TSVSerializer& s) { s.setInt ("tone knob_cc", 130); } },
    };
    // Values and controllers that are not whole decimal integers: once read as 0 (a silent
    // instrument), as hex, or with the junk after them ignored, or wrapped to another controller.
    std::vector<Case> notNumbers;
    for (const char* text : { "nan", "inf", "", "0.5", "1e9", "0x3f800000", "1056964608abc", "5351931904" })
        notNumbers.push_back ({ text, [text] (TSVSerializer& s) { s.setString ("master vol.", text); } });
    notNumbers.push_back ({ "default 0.5", [] (TSVSerializer& s) { s.setString ("master vol._def", "0.5"); } });
    notNumbers.push_back ({ "controller 4294967303", [] (TSVSerializer& s) { s.setString ("master vol._cc", "4294967303"); } });
    notNumbers.push_back ({ "controller 0x7", [] (TSVSerializer& s) { s.setString ("master vol._cc", "0x7"); } });
    for (auto& c : notNumbers)
        cases.push_back (std::move (c));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TSVSerializer damaged;
        damaged.copyFrom (good);
        damaged.setInt ("vol knob", 0);   // a change the load would make if it were accepted
        c.damage (damaged);
        juce::MemoryBlock bytes;
        damaged.writeToMemoryBlock (bytes);
        p->setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (stateText (*p), before);
    }

    // Text that does not parse as a state at all.
    for (const char* junk : { "", "\xff\xfe", "vol knob\tnot a number\n", "no tab here\n" })
    {
        p->setStateInformation (junk, (int) std::strlen (junk));
        EXPECT_EQ (stateText (*p), before) << junk;
    }
    EXPECT_EQ (chainText, good.getString ("rack_effects_chain_ids"));
}

TEST (VorlakPluginState, SwitchesAHostLeftBetweenOnAndOffLoadBackAsSaved)
{
    // A host may write any value to a chained effect's switch (0.8 reads as on, 0.3 as off);
    // rebuilding the chain must not round them, or the state would not load to what was saved.
    demoLibrary();
    auto first = std::make_unique<VorlakPlugin>();
    first->getRack().replaceChain ({ 3, 40 });
    const int screamer = first->getRack().getRegistered (3)->getParamIndex (0);
    const int other = first->getRack().getRegistered (40)->getParamIndex (0);
    first->setParameterValue (screamer, true, true, 0.8f);
    first->setParameterValue (other, true, true, 0.3f);
    const auto saved = stateText (*first);

    auto second = std::make_unique<VorlakPlugin>();
    second->setStateInformation (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
    EXPECT_EQ (stateText (*second), saved);
    EXPECT_EQ (second->parameter (screamer).value.load(), 0.8f);
    EXPECT_EQ (second->parameter (other).value.load(), 0.3f);
    EXPECT_TRUE (second->getRack().getRegistered (3)->isSwitchOn());
    EXPECT_FALSE (second->getRack().getRegistered (40)->isSwitchOn());
}

TEST (VorlakPluginState, EmptyChainSwitchesTheLeavingEffectsOffAndObjectWithoutArrayLoadsEmpty)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    auto& rack = p->getRack();
    rack.replaceChain ({ 3, 40 });
    auto* screamer = rack.getRegistered (3);
    p->setParameterValue (screamer->getParamIndex (0), true, true, 1.0f);
    ASSERT_TRUE (screamer->isSwitchOn());
    p->setParameterValue (screamer->getParamIndex (1), true, true, 0.9f);

    TSVSerializer s;
    p->saveParametersTo (s, 2);
    EXPECT_FALSE (s.contains ("currPatch"));
    EXPECT_FALSE (s.contains ("currPreset"));
    EXPECT_FALSE (s.contains ("tone knob"));
    for (const char* chain : { "{\"array\": []}", "{\"list\": [3]}" })
    {
        s.setString ("rack_effects_chain_ids", chain);
        rack.replaceChain ({ 3, 40 });
        p->setParameterValue (screamer->getParamIndex (0), true, true, 1.0f);
        ASSERT_TRUE (p->loadParametersFrom (s, 2)) << chain;
        EXPECT_TRUE (rack.getChainIndices().empty()) << chain;
        EXPECT_FALSE (screamer->isSwitchOn()) << chain;
    }

    // Without the names the whole state is refused, the rack section alone is not.
    TSVSerializer whole;
    p->saveParametersTo (whole, -1);
    TSVSerializer noNames;
    p->saveParametersTo (noNames, 2);
    EXPECT_FALSE (p->canLoadParametersFrom (noNames, -1));
    EXPECT_TRUE (p->canLoadParametersFrom (noNames, 2));
    EXPECT_TRUE (p->canLoadParametersFrom (whole, -1));
}

TEST (VorlakPluginState, EffectChainPresetsAreFilesByNameInsideTheirFolder)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    auto& rack = p->getRack();
    rack.replaceChain ({ 15, 18, 3 });
    const auto counterBefore = call<std::int32_t> (*p, "effect::getLastEffectStateCounter");

    EXPECT_TRUE (call<bool> (*p, "effect::saveEffectChainPresetToFile", juce::String ("metal"), juce::String ("lead")));
    const auto file = VorlakPlugin::effectPresetFolder().getChildFile ("metal").getChildFile ("lead.gvnFX");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_GT (call<std::int32_t> (*p, "effect::getLastEffectStateCounter"), counterBefore);

    rack.replaceChain ({});
    EXPECT_TRUE (call<bool> (*p, "effect::openEffectChainPresetFromFile", juce::String ("metal"), juce::String ("lead")));
    EXPECT_EQ (rack.getChainIndices(), (std::vector<int> { 15, 18, 3 }));

    // Names, not paths.
    for (const char* bad : { "../lead", "a/b", "..", ".hidden", "x\ny", "" })
    {
        EXPECT_FALSE (call<bool> (*p, "effect::saveEffectChainPresetToFile", juce::String ("metal"), juce::String (bad))) << bad;
        if (*bad != 0)
        {
            EXPECT_FALSE (call<bool> (*p, "effect::saveEffectChainPresetToFile", juce::String (bad), juce::String ("lead"))) << bad;
        }
    }
    EXPECT_FALSE (VorlakPlugin::effectPresetFolder().getParentDirectory().getChildFile ("lead.gvnFX").exists());

    // A damaged preset file changes nothing.
    file.replaceWithText ("rack_effects_chain_ids\t{\"array\": [1, 1]}\n");
    EXPECT_FALSE (call<bool> (*p, "effect::openEffectChainPresetFromFile", juce::String ("metal"), juce::String ("lead")));
    EXPECT_EQ (rack.getChainIndices(), (std::vector<int> { 15, 18, 3 }));
    EXPECT_FALSE (call<bool> (*p, "effect::openEffectChainPresetFromFile", juce::String ("metal"), juce::String ("missing")));

    // A preset whose value is not a number is damaged too (once loaded as 0).
    ASSERT_TRUE (call<bool> (*p, "effect::saveEffectChainPresetToFile", juce::String ("metal"), juce::String ("lead")));
    auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    const auto key = p->parameter (p->getRack().getRegistered (15)->getParamIndex (0)).name;
    int replaced = 0;
    for (auto& line : lines)
        if (line.startsWith (key + "\t"))
            line = key + "\tnan", ++replaced;
    ASSERT_EQ (replaced, 1) << key;
    file.replaceWithText (lines.joinIntoString ("\n") + "\n");
    rack.replaceChain ({ 3 });
    EXPECT_FALSE (call<bool> (*p, "effect::openEffectChainPresetFromFile", juce::String ("metal"), juce::String ("lead")));
    EXPECT_EQ (rack.getChainIndices(), (std::vector<int> { 3 }));
}

TEST (VorlakPluginState, PresetNamesAreDisplayTextInTheState)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    call<int> (*p, "tellYouCurrPreset", juce::String ("clean\tone\nline"));
    EXPECT_EQ (call<juce::String> (*p, "tellMeCurrPreset"), "cleanoneline");
    call<int> (*p, "tellYouCurrPatch", juce::String::repeatedString ("x", 5000));
    EXPECT_EQ (call<juce::String> (*p, "tellMeCurrPatch").length(), VorlakPlugin::maxPresetNameLength);
    TSVSerializer s;
    p->saveParametersTo (s, -1);
    EXPECT_EQ (s.getString ("currPreset"), "cleanoneline");
}

TEST (VorlakPluginState, AWholeStateKeepsItsPresetAsTheRackLoadsItAndLoadsAsSaved)
{
    demoLibrary();
    auto first = std::make_unique<VorlakPlugin>();
    auto& rack = first->getRack();

    // The preset "metal/lead", written by the instrument, then without the keys of one of the
    // AMP's values, as an older version would have written it.
    rack.replaceChain ({ 15, 18, 3 });
    ASSERT_TRUE (call<bool> (*first, "effect::saveEffectChainPresetToFile", juce::String ("metal"), juce::String ("lead")));
    const auto file = VorlakPlugin::effectPresetFolder().getChildFile ("metal").getChildFile ("lead.gvnFX");
    const auto dropped = first->parameter (rack.getRegistered (15)->getParamIndex (1)).name;
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString().trimEnd()))
        if (! line.startsWith (dropped + "\t") && ! line.startsWith (dropped + "_"))
            lines.add (line);
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    TSVSerializer presetFile, asLoaded;
    ASSERT_TRUE (presetFile.loadFromFile (file));
    ASSERT_TRUE (first->loadParametersFrom (presetFile, 2));
    first->saveParametersTo (asLoaded, 2);
    ASSERT_FALSE (asLoaded.equals (presetFile));

    // A project whose rack was changed after the preset was loaded: another chain, another value.
    rack.replaceChain ({ 3, 48 });
    first->setParameterValue (rack.getRegistered (48)->getParamIndex (1), true, true, 0.25f);
    call<int> (*first, "tellYouCurrPatch", juce::String ("metal"));
    call<int> (*first, "tellYouCurrPreset", juce::String ("lead"));
    const auto saved = stateText (*first);

    // A new instance loads the project exactly as saved, and holds "lead" as the rack loads it.
    auto second = std::make_unique<VorlakPlugin>();
    second->setStateInformation (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
    EXPECT_EQ (stateText (*second), saved);
    EXPECT_EQ (second->getRack().getChainIndices(), (std::vector<int> { 3, 48 }));
    EXPECT_FALSE (second->getRack().isStateLoading());
    EXPECT_TRUE (second->getLoadedPresetState().equals (asLoaded));
    TSVSerializer viaMethod;
    bool answered = false;
    helper::DynamicMethodParamStack stack;
    stack.setArg (0, &viaMethod).setResult (&answered);
    second->callDynamicMethod (juce::Identifier ("effect::getLoadedPresetState"), stack);
    EXPECT_TRUE (answered);
    EXPECT_TRUE (viaMethod.equals (asLoaded));

    // The same names again (a loop preview giving the rack back) keep what the column set.
    TSVSerializer mine;
    mine.setInt ("x", 1);
    call<int> (*second, "effect::setLoadedPresetState", mine, juce::String ("metal"), juce::String ("lead"));
    second->setStateInformation (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
    EXPECT_TRUE (second->getLoadedPresetState().equals (mine));

    // Names of a missing or unusable preset, no names, and the factory reset: nothing to compare with.
    for (const char* preset : { "missing", "../lead", "" })
    {
        call<int> (*first, "tellYouCurrPreset", juce::String (preset));
        const auto other = stateText (*first);
        call<int> (*second, "effect::setLoadedPresetState", mine, juce::String ("metal"), juce::String ("x"));
        second->setStateInformation (other.toRawUTF8(), (int) other.getNumBytesAsUTF8());
        EXPECT_EQ (stateText (*second), other) << preset;
        EXPECT_EQ (second->getLoadedPresetState().size(), 0) << preset;
    }
    call<int> (*second, "effect::setLoadedPresetState", mine, juce::String ("metal"), juce::String ("lead"));
    second->factoryResetParameters (-1);
    EXPECT_EQ (second->getLoadedPresetState().size(), 0);
}
