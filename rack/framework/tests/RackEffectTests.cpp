/*
 * Checks the parts the chain is built from: the table of effect types with its lookups, the
 * RackEffect base class, and the reusable checks that judge single effects. Effects are registered
 * with a RackTestHost or come ready-made in a FullRack, and parameters are set through the host
 * and read back through the effect's local numbers. Registration order decides an effect's index
 * in system, which the tests compare with the index computed from type and instance. The last test
 * feeds the checks a good and a deliberately faulty effect, to show that they can fail.
 */
#include "RackTestEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace racktest;

TEST (RackEffectTypes, TableIsConsecutiveUniqueAndMarksOnlyCabinetsWithoutSwitch)
{
    std::set<std::string> names, classes;
    for (int row = 0; row < numRackEffectTypes; ++row)
    {
        const auto& info = rackEffectTypes[(size_t) row];
        EXPECT_EQ (info.typeID, firstRackEffectTypeID + row);
        // Comparing addresses shows that the lookup returns the table row itself and not a copy.
        EXPECT_EQ (findRackEffectType (info.typeID), &info);
        EXPECT_EQ (findRackEffectTypeByClassName (info.className), &info);
        EXPECT_EQ (info.hasOnOffSwitch, std::string (info.className) != "Cabinets") << info.className;
        names.insert (info.displayName);
        classes.insert (info.className);
    }
    // A set drops repeats, so its size matches the row count only if no name occurs twice.
    EXPECT_EQ (names.size(), (size_t) numRackEffectTypes);   // unique
    EXPECT_EQ (classes.size(), (size_t) numRackEffectTypes);
    EXPECT_EQ (findRackEffectType (firstRackEffectTypeID - 1), nullptr);
    EXPECT_EQ (findRackEffectType (firstRackEffectTypeID + numRackEffectTypes), nullptr);
    EXPECT_STREQ (findRackEffectType (123490)->displayName, "Ping Pong Delay");
    EXPECT_STREQ (findRackEffectType (123492)->className, "HReverb");
    // Row 33, instance 3: 3 x 33 + 3 - 1 = 101.
    EXPECT_EQ (rackEffectIndexInSystem (123509, 3), 101);
}

TEST (RackEffect, NewInstanceStartsUnpreparedWithAResetDueAndTheBaseIdentity)
{
    RackEffect bare;
    // NaN is unequal to everything, itself included, so it needs isnan; no real rate can be
    // mistaken for this state.
    EXPECT_TRUE (std::isnan (bare.getSampleRate()));
    // A reset is due whenever the done and requested counts differ, so -1 against 0 makes a new
    // effect reset before it has been asked to.
    EXPECT_EQ (bare.getResetsDone(), -1);
    EXPECT_EQ (bare.getResetRequests(), 0);
    EXPECT_EQ (bare.getIndexInSystem(), -1);
    EXPECT_EQ (bare.getFirstParamIndex(), -1);
    EXPECT_EQ (bare.getTypeID(), 1);
    EXPECT_STREQ (bare.getName(), "");
    EXPECT_EQ (bare.getFixedNumber(), 70);
    EXPECT_TRUE (bare.hasOnOffSwitch());
    EXPECT_FALSE (bare.isLinked());
    bare.unlink();   // unlinking an unlinked node is harmless
    EXPECT_FALSE (bare.isLinked());
}

TEST (RackEffect, ParameterBindingAndReads)
{
    RackTestHost host;
    // The trailing 2 is the instance number and ends up in the parameter names. It doesn't affect
    // the index in system, which is 0 for the first effect registered.
    auto* fx = static_cast<ProbeEffect*> (host.addEffect (new ProbeEffect (123476), probeTable (*findRackEffectType (123476)), 2));

    EXPECT_EQ (fx->inits, 1);
    EXPECT_EQ (fx->getIndexInSystem(), 0);
    ASSERT_EQ (fx->getNumParams(), 4);
    EXPECT_EQ (host.parameter (fx->getParamIndex (1)).name, "Boost Gain 2");
    EXPECT_EQ (host.parameter (fx->getParamIndex (0)).section, rackParameterSection);

    // A local number outside the list reads the plug-in's parameter 0.
    EXPECT_EQ (fx->getParamIndex (4), 0);
    EXPECT_EQ (fx->getParamIndex (-1), 0);

    // The first index stays the first one ever added.
    const int first = fx->getFirstParamIndex();
    // Adding a far higher index must not disturb the first one.
    fx->addParamIndex (first + 1000);
    EXPECT_EQ (fx->getFirstParamIndex(), first);

    // Raw reads: value, choice index for every step (including the float edges), switch.
    host.setEffectParam (*fx, 1, 0.25f);
    EXPECT_FLOAT_EQ (fx->paramValue (1), 0.25f);
    for (int k = 0; k < 3; ++k)
    {
        host.setEffectParam (*fx, 3, ParamConversion::valueOfChoice (k, 3));
        EXPECT_EQ (fx->paramChoice (3), k);
    }
    // The top of the range must give the last choice, 2; plain scaling by 3 would give 3, one past
    // the end.
    host.setEffectParam (*fx, 3, 1.0f);
    EXPECT_EQ (fx->paramChoice (3), 2);

    // The switch counts as on from exactly 0.5, hence the values on both sides of that edge.
    const struct { float v; bool on; } switches[] { { 0.0f, false }, { 0.49f, false }, { 0.5f, true }, { 1.0f, true } };
    for (const auto& c : switches)
    {
        host.setEffectParam (*fx, 0, c.v);
        EXPECT_EQ (fx->isSwitchOn(), c.on) << c.v;
    }

    // Mapped read goes through the record's converter.
    fx->param (1).converter = [] (const ParamValueUnion& u) { return ParamValueUnion::ofFloat (u.f * 100.0f); };
    // The raw value stays 0.5 and the converter makes it 50.
    host.setEffectParam (*fx, 1, 0.5f);
    EXPECT_FLOAT_EQ (fx->paramMapped (1).f, 50.0f);
}

TEST (RackEffect, SwitchAnnouncementAndFactoryReset)
{
    RackTestHost host;
    auto* fx = host.addEffect (new ProbeEffect (123476), probeTable (*findRackEffectType (123476)));
    auto* cab = host.addEffect (new ProbeEffect (123482), probeTable (*findRackEffectType (123482)));

    // updateOnOffSwitch(false) re-sends the current state; (true) switches on.
    for (float start : { 0.0f, 1.0f })
    {
        host.setEffectParam (*fx, 0, start);
        // The value doesn't change when the state is sent again, so only the change count can
        // reveal it.
        const auto before = host.parameter (fx->getParamIndex (0)).changeCount.load();
        fx->updateOnOffSwitch (false);
        EXPECT_EQ (host.parameter (fx->getParamIndex (0)).value.load(), start);
        EXPECT_GT (host.parameter (fx->getParamIndex (0)).changeCount.load(), before);
    }
    host.setEffectParam (*fx, 0, 0.0f);
    fx->updateOnOffSwitch (true);
    EXPECT_TRUE (fx->isSwitchOn());

    // Factory reset: switch off, others to their user defaults (not the factory values).
    host.parameter (fx->getParamIndex (2)).defaultValue.store (0.75f);
    host.setEffectParam (*fx, 1, 0.9f);
    host.setEffectParam (*fx, 2, 0.1f);
    fx->resetToFactorySetting();
    EXPECT_FALSE (fx->isSwitchOn());
    EXPECT_FLOAT_EQ (fx->paramValue (1), 0.5f);
    EXPECT_FLOAT_EQ (fx->paramValue (2), 0.75f);

    // Without a switch, local 0 keeps its value and the rest reset.
    host.setEffectParam (*cab, 0, 0.9f);
    host.setEffectParam (*cab, 1, 0.3f);
    // On an effect without a switch, local 0 is an ordinary parameter, and switching on must not
    // overwrite it with 1.
    cab->updateOnOffSwitch (true);
    EXPECT_FLOAT_EQ (cab->paramValue (0), 0.9f);
    cab->resetToFactorySetting();
    EXPECT_FLOAT_EQ (cab->paramValue (0), 0.9f);
    EXPECT_FLOAT_EQ (cab->paramValue (1), 0.0f);
}

// Here the rack prepares all its effects up front, so each must show exactly one prepare and one
// reset.
TEST (RackEffect, PrepareStepGivesRateAndResetsEveryRegisteredEffect)
{
    FullRack rack (44100.0);
    for (auto* p : rack.probes)
    {
        EXPECT_EQ (p->prepares, 1);
        EXPECT_EQ (p->getSampleRate(), 44100.0);
        EXPECT_EQ (p->preparedRate, 44100.0);
        EXPECT_EQ (p->resets.load(), 1);
        EXPECT_EQ (p->getSwitchLevel(), 0.0f);
    }
    // Registration order fixes the index in system: 3 x (ID - first) + instance - 1.
    for (int i = 0; i < (int) rack.probes.size(); ++i)
    {
        EXPECT_EQ (rack.probe (i).getIndexInSystem(), i);
        // The remainder gives the instance: index 7 is row 2, instance 2, and 3 x 2 + 2 - 1 = 7.
        EXPECT_EQ (rackEffectIndexInSystem (rack.probe (i).getTypeID(), i % 3 + 1), i);
    }
}

#include "RackEffectChecks.h"

TEST (RackEffectChecks, PassAWellBehavedEffectAndCatchAFaultyOne)
{
    // The checks receive a factory instead of an object, so they can create the effect themselves.
    const checks::EffectUnderTest probe { [] { return new ProbeEffect (123476); }, probeTable (*findRackEffectType (123476)) };
    EXPECT_TRUE (checks::staysFiniteAndBounded (probe, 4.0f, { 44100.0 }));
    EXPECT_TRUE (checks::processAllocatesNothing (probe));
    EXPECT_TRUE (checks::resetClearsTheState (probe));

    // An effect whose reset forgets its state, and one that blows up at a parameter corner.
    struct Leaky : ProbeEffect
    {
        Leaky() : ProbeEffect (123477) {}
        void process (float** ch, int n, AlignedScratchArena& s, const PlayPosition& p) override
        {
            // Runs the normal processing first, so the faults below are the only difference from a
            // good effect.
            ProbeEffect::process (ch, n, s, p);
            for (int i = 0; i < n; ++i)
            {
                memory = 0.99f * memory + 0.01f * ch[0][i];   // never cleared by reset
                // The jump of 1e9 appears only with parameter 3 above 0.99, so the bound of 4 is
                // broken only if the check really visits that corner.
                ch[0][i] += memory + (paramValue (3) > 0.99f ? 1.0e9f : 0.0f);
            }
        }
        float memory = 0.0f;
    };
    const checks::EffectUnderTest leaky { [] { return new Leaky(); }, probeTable (*findRackEffectType (123477)) };
    // The remembered signal still sounds after a reset, which gives the effect away.
    EXPECT_FALSE (checks::resetClearsTheState (leaky));
    EXPECT_FALSE (checks::staysFiniteAndBounded (leaky, 4.0f, { 48000.0 }));
}
