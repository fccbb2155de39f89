// The MIDI controller map: assignments, factory owners, reclaiming, resets, learn, and a random
// sequence of all of them against a model of the two-way map.

#include "PluginTestSupport.h"
#include "TSVSerializer.h"

#include <gtest/gtest.h>

#include <random>

using namespace pbtest;

namespace
{
/** The invariant every operation keeps: map[s] = p exactly when p's controller is s. */
void expectMapConsistent (const AudioPlugin& p)
{
    // First direction, from slot to parameter; a negative index means the slot is free. The ASSERT
    // macros return from this function only, which is why it is void and why the calling test goes
    // on after a failure.
    for (int s = 0; s < MIDI::numSlots; ++s)
    {
        const auto holder = p.getParamIndexByController (s);
        if (holder >= 0)
        {
            ASSERT_EQ (p.parameter (holder).controller.load(), s) << "slot " << s;
        }
    }
    // Second direction, from parameter to slot. It finds a parameter that still claims a slot the
    // map has given to another one or marked as free, which the first loop cannot see.
    for (int i = 0; i < p.getNumParams(); ++i)
    {
        const auto c = p.parameter (i).controller.load();
        ASSERT_TRUE (MIDI::isStorable (c)) << i;
        if (c != MIDI::none)
        {
            ASSERT_EQ (p.getParamIndexByController (c), i) << "param " << i;
        }
    }
}

// Calls a method by name. The stack holds pointers to the argument and the result, so both
// variables have to outlive the call, and the result can be read once it returns.
bool callBool (AudioPlugin& p, const char* name, int a)
{
    bool result = false;
    helper::DynamicMethodParamStack s;
    s.setArg (0, &a).setResult (&result);
    p.callDynamicMethod (name, s);
    return result;
}

int callInt (AudioPlugin& p, const char* name, int a, int b = 0)
{
    // -99 is neither a parameter index nor -1, so it shows up in a comparison if the call writes
    // no result.
    int result = -99;
    helper::DynamicMethodParamStack s;
    // Both arguments are set every time, also for methods that the tests give just one value; `b`
    // is then 0.
    s.setArg (0, &a).setArg (1, &b).setResult (&result);
    p.callDynamicMethod (name, s);
    return result;
}
} // namespace

TEST (ControllerMap, AssignmentsMoveSlotsAndCountChanges)
{
    BarePlugin p;
    const auto a = p.addContinuous ("A");
    const auto b = p.addContinuous ("B");

    p.assignController (7, a, true);
    // The counts are taken after A holds slot 7, so that the move to B is measured alone. It
    // changes both parameters, the one that loses the slot and the one that gains it, and each
    // count rises by exactly 1.
    const auto countA = p.parameter (a).mapChangeCount.load();
    const auto countB = p.parameter (b).mapChangeCount.load();
    p.assignController (7, b, true);
    EXPECT_EQ (p.parameter (a).controller.load(), (int) MIDI::none);
    EXPECT_EQ (p.parameter (b).controller.load(), 7);
    EXPECT_EQ (p.getParamIndexByController (7), b);
    EXPECT_EQ (p.parameter (a).mapChangeCount.load(), countA + 1);
    EXPECT_EQ (p.parameter (b).mapChangeCount.load(), countB + 1);

    // The controller it already has: nothing changes.
    p.assignController (7, b, true);
    EXPECT_EQ (p.parameter (b).mapChangeCount.load(), countB + 1);

    // None takes it away; slots outside the table are ignored.
    p.assignController (MIDI::none, b, true);
    EXPECT_EQ (p.getParamIndexByController (7), -1);
    p.assignController (130, a, true);
    EXPECT_EQ (p.parameter (a).controller.load(), (int) MIDI::none);
    EXPECT_EQ (callInt (p, "getParamIndexByMidiController", 7), -1);
    expectMapConsistent (p);
}

TEST (ControllerMap, UserRequestsRespectHoldersAndFactoryOwners)
{
    BarePlugin p;
    const auto owner = p.addContinuous ("owner", 20);
    const auto other = p.addContinuous ("other");
    const auto third = p.addContinuous ("third");
    p.setControllerOwner (20, owner);

    // Held by its factory owner: the slot is usable and moves.
    EXPECT_TRUE (callBool (p, "isThisMidiControllerUseable", 20));
    // The answer is a parameter index: the requested parameter when the slot was assigned,
    // otherwise the one that holds it. Here it is `other`, although the slot was in use, because
    // its holder was the factory owner.
    EXPECT_EQ (callInt (p, "trySetNewMidiController", other, 20), other);
    EXPECT_EQ (p.getParamIndexByController (20), other);

    // Held by someone else: the holder is answered and nothing changes.
    EXPECT_FALSE (callBool (p, "isThisMidiControllerUseable", 20));
    EXPECT_EQ (callInt (p, "trySetNewMidiController", third, 20), other);
    EXPECT_EQ (p.getParamIndexByController (20), other);

    // Forced, it moves anyway.
    callInt (p, "Identifier forceSetNewMidiController", third, 20);
    EXPECT_EQ (p.getParamIndexByController (20), third);
    EXPECT_EQ (callInt (p, "getMidiController", third), 20);
    EXPECT_EQ (callInt (p, "getFactoryMidiController", owner), 20);
    // Asking for no controller always succeeds: it answers the parameter itself and frees its
    // slot.
    EXPECT_EQ (callInt (p, "trySetNewMidiController", third, MIDI::none), third);
    EXPECT_EQ (p.getParamIndexByController (20), -1);
    expectMapConsistent (p);
}

TEST (ControllerMap, ReclaimingAndSectionResets)
{
    BarePlugin p;
    const auto keeper = p.addContinuous ("keeper", 1, 0);
    // With this flag the parameter takes its factory controller back whenever it has none and the
    // slot is free.
    p.parameter (keeper).reclaimController = true;
    const auto thief = p.addContinuous ("thief", MIDI::none, 0);
    const auto sec0 = p.addContinuous ("section 0", MIDI::none, 0);
    const auto sec2 = p.addContinuous ("section 2", 20, 2);

    // A taken factory controller comes back as soon as it is free again.
    p.assignController (1, thief, true);
    EXPECT_EQ (p.parameter (keeper).controller.load(), (int) MIDI::none);
    // Moving the thief to slot 5 frees slot 1, and the same call hands slot 1 back to the keeper.
    p.assignController (5, thief, true);
    EXPECT_EQ (p.parameter (keeper).controller.load(), 1);

    // Resetting section 2: a section-2 parameter with factory controller 20 takes 20 over from a
    // section-0 holder; a slot no section-2 parameter names (30) stays with its holder.
    p.assignController (20, sec0, true);
    p.resetMidiControllersToFactory (2);
    EXPECT_EQ (p.getParamIndexByController (20), sec2);
    EXPECT_EQ (p.parameter (sec0).controller.load(), (int) MIDI::none);

    p.assignController (30, sec0, true);
    p.resetMidiControllersToFactory (2);
    EXPECT_EQ (p.getParamIndexByController (30), sec0);

    // The full reset puts every factory controller back and clears the rest.
    p.resetMidiControllersToFactory (-1);
    EXPECT_EQ (p.getParamIndexByController (30), -1);
    EXPECT_EQ (p.getParamIndexByController (5), -1);
    EXPECT_EQ (p.getParamIndexByController (1), keeper);
    EXPECT_EQ (p.getParamIndexByController (20), sec2);
    expectMapConsistent (p);
}

TEST (ControllerMap, LearnStartsAndStopsThroughNamedMethods)
{
    TestPlugin p;
    EXPECT_EQ (p.learnState.load(), (int) AudioPlugin::learnIdle);
    callInt (p, "beginMidiLearnning", 0);
    EXPECT_EQ (p.learnState.load(), (int) AudioPlugin::learnWaiting);
    callInt (p, "stopMidiLearnning", 0);
    EXPECT_EQ (p.learnState.load(), (int) AudioPlugin::learnIdle);
    // Equal temperament around note 69 at 440 Hz: note 127 is 58 semitones higher, 440 *
    // 2^(58/12), or about 12543.85. The tolerances grow with the frequency because a float has a
    // fixed number of significant digits.
    EXPECT_NEAR (MIDIImp::noteToFrequency (69), 440.0f, 1.0e-3f);
    EXPECT_NEAR (MIDIImp::noteToFrequency (0), 8.175799f, 1.0e-5f);
    EXPECT_NEAR (MIDIImp::noteToFrequency (127), 12543.854f, 1.0e-2f);
}

namespace
{
/** A written-down two-way controller map with factory owners and reclaiming. */
struct MapModel
{
    struct Param { int controller, factory, section; bool reclaim; };
    std::vector<Param> params;
    // From slot to the index of the parameter that holds it, or -1 when it is free.
    std::array<int, MIDI::numSlots> map;
    // From slot to its factory owner, or -1. It matters only in trySet, where a slot held by its
    // owner may be taken.
    std::array<int, MIDI::numSlots> owner;

    MapModel() { map.fill (-1); owner.fill (-1); }

    // Moves `slot` to parameter `p`. With A on 7 and B on 5, assigning 7 to B sets A to none,
    // frees 5, then records B on 7. `cascade` says whether parameters that reclaim may act on the
    // slot this set free; reclaim passes false so that it does not call itself again.
    void assign (int slot, int p, bool cascade)
    {
        if (slot != MIDI::none)
        {
            const auto h = map[(size_t) slot];
            // Nothing moves, but a reclaim still runs, since a parameter may be waiting for a slot
            // that is already free.
            if (h == p) { if (cascade) reclaim(); return; }
            if (h != -1 && params[(size_t) h].controller == slot)
                params[(size_t) h].controller = MIDI::none;
        }
        const auto old = params[(size_t) p].controller;
        // The old slot is released before the new one is recorded, so no slot is left pointing at
        // a parameter that has moved on.
        if (old != MIDI::none) map[(size_t) old] = -1;
        if (slot != MIDI::none) map[(size_t) slot] = p;
        params[(size_t) p].controller = slot;
        if (cascade) reclaim();
    }

    // One pass is enough: it acts only for parameters without a controller and on free slots, so
    // no assignment here frees a slot or displaces anyone. When two parameters want the same
    // factory slot, the lower index gets it.
    void reclaim()
    {
        for (int q = 0; q < (int) params.size(); ++q)
        {
            auto& r = params[(size_t) q];
            if (r.reclaim && r.controller == MIDI::none && r.factory != MIDI::none && map[(size_t) r.factory] == -1)
                assign (r.factory, q, false);
        }
    }

    int trySet (int p, int slot)
    {
        if (slot != MIDI::none && params[(size_t) p].controller == slot) return p;
        if (slot == MIDI::none) { assign (slot, p, true); return p; }
        const auto h = map[(size_t) slot];
        // A slot that is free or held by its factory owner may be taken. Any other holder keeps
        // it, and its index is the answer.
        if (h == -1 || h == owner[(size_t) slot]) { assign (slot, p, true); return p; }
        return h;
    }

    void reset (int section)
    {
        // The full reset empties both sides first, so earlier assignments cannot influence what
        // follows.
        if (section == -1)
        {
            map.fill (-1);
            for (auto& r : params)
                r.controller = MIDI::none;
        }
        for (int p = 0; p < (int) params.size(); ++p)
        {
            if (section != -1 && params[(size_t) p].section != section) continue;
            // Giving up the controller can let a waiting parameter reclaim the freed slot, even
            // this one. The next line then takes the factory slot from whoever holds it, so among
            // reset parameters with the same factory slot the last one keeps it.
            assign (MIDI::none, p, true);
            assign (params[(size_t) p].factory, p, true);
        }
        reclaim();
    }
};
} // namespace

TEST (ControllerMap, RandomSequencesAgreeWithTheModel)
{
    std::mt19937 rng (7);
    for (int round = 0; round < 20; ++round)
    {
        BarePlugin p;
        MapModel m;
        // The first six are MIDI controller numbers; 128 and 129 lie above the highest, 127, so a
        // controller message cannot carry them.
        const int slotsInUse[] = { 1, 2, 7, 20, 64, 74, 128, 129 };
        // No controller comes up about once in nine draws, often enough to free slots regularly.
        const auto randomSlot = [&] { return rng() % 9 == 0 ? (int) MIDI::none : slotsInUse[rng() % 8]; };

        for (int i = 0; i < 10; ++i)
        {
            const int factory = randomSlot();
            const int section = (int) (rng() % 3);
            p.addContinuous ("p" + juce::String (i), factory, section);
            p.parameter (i).reclaimController = rng() % 3 == 0;
            // Parameters are added to the model in the same order, so that an index means the same
            // on both sides. The model's entry starts without a controller, and the next line
            // gives it the factory one.
            m.params.push_back ({ MIDI::none, factory, section, p.parameter (i).reclaimController });
            m.assign (factory, i, true);
        }
        for (int s : slotsInUse)
            if (rng() % 2 == 0)
            {
                const int o = (int) (rng() % 10);
                p.setControllerOwner (s, o);
                m.owner[(size_t) s] = o;
            }
        p.prepareToPlay (48000.0, 64);
        // The reclaim flags were set after the parameters had been added, so the model catches up
        // here, at the point where prepareToPlay is called.
        m.reclaim();

        for (int step = 0; step < 300; ++step)
        {
            const int param = (int) (rng() % 10);
            const int slot = randomSlot();
            // Cases 4 and 5 both reach the default, so a state load is twice as likely as each
            // other operation.
            switch (rng() % 6)
            {
                case 0: p.assignController (slot, param, true); m.assign (slot, param, true); break;
                case 1: ASSERT_EQ (p.trySetNewMidiController (param, slot), m.trySet (param, slot)); break;
                case 2:
                {
                    // Gives -1 to 2: the full reset or one of the three sections.
                    const int section = (int) (rng() % 4) - 1;
                    p.resetMidiControllersToFactory (section);
                    m.reset (section);
                    break;
                }
                case 3:
                {
                    // MIDI learn in a block, then the user's request for the captured slot.
                    p.learnState = AudioPlugin::learnWaiting;
                    juce::MidiBuffer midi;
                    // Only the first six slots are drawn, because the controller number has to fit
                    // into a MIDI message.
                    const int cc = slotsInUse[rng() % 6];
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 5), 0);
                    runBlock (p, midi, 64);
                    // Reads the captured slot and returns learning to idle in one step, so the
                    // next round starts from the same state.
                    ASSERT_EQ (p.learnState.exchange (AudioPlugin::learnIdle), cc);
                    ASSERT_EQ (p.trySetNewMidiController (param, cc), m.trySet (param, cc));
                    break;
                }
                default:
                {
                    // A state load that carries controllers for some parameters.
                    TSVSerializer store;
                    p.saveParametersTo (store, -1);
                    // The saved controllers are replaced for about a third of the parameters, so
                    // the text may name one slot twice, a state the map itself cannot hold.
                    for (int q = 0; q < 10; ++q)
                        if (rng() % 3 == 0)
                            store.setInt ("p" + juce::String (q) + "_cc", randomSlot());
                    ASSERT_TRUE (p.loadParametersFrom (store, -1));
                    // The load is modelled as one assignment per parameter in index order. If
                    // p2_cc and p5_cc both say 7, p2 gets the slot first and p5 then takes it
                    // over.
                    for (int q = 0; q < 10; ++q)
                        m.assign (store.getInt ("p" + juce::String (q) + "_cc", 0), q, true);
                    m.reclaim();
                    break;
                }
            }

            // Both sides are compared after every step, so a failure names the first operation at
            // which they part.
            for (int q = 0; q < 10; ++q)
                ASSERT_EQ (p.parameter (q).controller.load(), m.params[(size_t) q].controller) << "round " << round << " step " << step << " param " << q;
            for (int s = 0; s < MIDI::numSlots; ++s)
                ASSERT_EQ (p.getParamIndexByController (s), m.map[(size_t) s]) << "slot " << s;
        }
        expectMapConsistent (p);
    }
}
