// Golden traces of the engine's output calls (with times) for typical playing. The string side
// and chord detection are recording doubles: "playPitched keys code serial" is the engine handing
// a closed key package to the string side, "with technique mutingSwitch pickingSelector" its
// parameters, "stopPitched serial velocityClass" the end of what it played.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;

namespace
{
struct TraceCase
{
    const char* name;
    std::function<void (Rig&)> play;
    const char* expected;
};

/** Readable and the same in every build: the case's name in CTest. */
void PrintTo (const TraceCase& c, std::ostream* os)
{
    *os << c.name;
}

void majorTriadIsAChord (Rig& rig)
{
    rig.chords.chords.push_back ({ { 48, 52, 55 }, "C", {} });
}

// Block starts are multiples of 64 from 64 on; the chord wait W is 441 samples.
const TraceCase traceCases[] = {
    { "single note",
      [] (Rig& r) {
          r.noteOn (60, 100, 10); // t = 74
          r.blocks (8);
          r.noteOff (60, 5); // t = 64 * 9 + 5 = 581
          r.blocks (10);
      },
      "515 playPitched 60 123 1\n"
      "515   with 0 2 0\n"
      "1022 stopPitched 1 1\n" },

    { "chord within the detection window",
      [] (Rig& r) {
          r.noteOn (48, 90, 0);   // 64
          r.noteOn (52, 100, 60); // 124
          r.block();
          r.noteOn (55, 80, 40);  // 168: the window runs from the latest key
          r.blocks (10);
      },
      "609 playPitched 485255 123 1\n"
      "609   with 0 2 0\n" },

    { "chord replacing sounding notes",
      [] (Rig& r) {
          majorTriadIsAChord (r);
          r.noteOn (40, 100, 0);  // 64, single note, no chord
          r.blocks (10);          // plays at 505
          r.noteOn (43, 100, 0);  // 704: another single note rings on with the first
          r.blocks (10);
          r.noteOn (48, 100, 0);  // 1344
          r.noteOn (52, 100, 1);
          r.noteOn (55, 100, 2);
          r.blocks (10);          // the chord closes at 1346 + 441 and stops both notes
      },
      "505 playPitched 40 123 1\n"
      "505   with 0 2 0\n"
      "1145 playPitched 43 123 2\n"
      "1145   with 0 2 0\n"
      "1787 playPitched 485255 123 3\n"
      "1787   with 0 2 0\n"
      "1787 stopPitched 1 4\n"
      "1787 stopPitched 2 4\n" },

    { "re-open by re-strike",
      [] (Rig& r) {
          r.noteOn (48, 100, 0); // 64
          r.noteOn (52, 100, 0);
          r.blocks (10);         // plays at 505
          r.noteOff (48, 0);     // 704: 52 still held, nothing scheduled
          r.block();
          r.noteOn (48, 110, 0); // 768: re-opens the package
          r.blocks (10);         // plays again at 1209; the old stop mark ends there
          r.noteOff (48, 0);     // 1408
          r.noteOff (52, 0);     // last key up: note-off at 1408 + 441
          r.blocks (10);
      },
      "505 playPitched 4852 123 1\n"
      "505   with 0 2 0\n"
      "1209 playPitched 4852 123 2\n"
      "1209   with 0 2 0\n"
      "1209 stopPitched 1 4\n"
      "1849 stopPitched 2 1\n" },

    { "sustain pedal on and off",
      [] (Rig& r) {
          r.controller (64, 127, 0); // 64: pedal down, arrives as a parameter event next block
          r.block();
          r.noteOn (60, 100, 0);     // 128
          r.blocks (8);              // plays at 569
          r.noteOff (60, 0);         // 640: its note-off fires at 1081 and leaves it sounding
          r.blocks (10);
          r.controller (64, 10, 0);  // 1280: below half-way lifts the pedal
          r.blocks (10);             // the event comes at 1344; release at 1344 + 441
      },
      "569 playPitched 60 123 1\n"
      "569   with 0 2 0\n"
      "1785 stopPitched 1 1\n" },

    { "stop gesture",
      [] (Rig& r) {
          r.noteOn (48, 100, 0);  // 64
          r.noteOn (60, 100, 0);
          r.blocks (10);          // plays at 505
          r.noteOn (32, 120, 0);  // 704: stop everything at 704 + 441 with velocity class 2
          r.blocks (2);
          r.noteOff (32, 0);      // 832: velocity class back to 1 before the stop fires
          r.blocks (10);
      },
      "505 playPitched 4860 123 1\n"
      "505   with 0 2 0\n"
      "1145 stopPitched 1 2\n" },

    { "technique keys stacking",
      [] (Rig& r) {
          r.noteOn (10, 100, 0); // slot 9
          r.noteOn (12, 100, 1); // slot 11 wins
          r.noteOn (60, 100, 2); // 66
          r.blocks (10);         // plays at 507 with technique 11
          r.noteOff (12, 0);     // back to 9
          r.noteOn (62, 100, 1); // 705
          r.blocks (10);
          r.noteOn (27, 100, 0); // 1344: technique key re-opens the last package, muting 1, picking up
          r.blocks (10);
      },
      "507 playPitched 60 123 1\n"
      "507   with 11 2 0\n"
      "1146 playPitched 62 123 2\n"
      "1146   with 9 2 0\n"
      "1785 playPitched 62 123 3\n"
      "1785   with 9 1 1\n"
      "1785 stopPitched 2 4\n" },

    { "pickup keys",
      [] (Rig& r) {
          r.noteOn (1, 100, 3); // plays nothing, sets "pickup" to 1/3
          r.block();            // the write arrives at 128 and is output at 128 + 441
          r.noteOff (1, 0);
          r.noteOn (2, 100, 0);
          r.blocks (2);
      },
      "569 setModeFromTable 1\n"
      "633 setModeFromTable 2\n" },

    { "pitch bend",
      [] (Rig& r) {
          r.pitchBend (16383, 7); // 71 + 441, with 12 semitones down and 2 up
          r.block();
          r.parameters.setChoice (EngineParam::bendUpRange, 7);  // +7
          r.parameters.setChoice (EngineParam::bendDnRange, 10); // -2
          r.pitchBend (0, 0);     // ranges are read at the start of a block
          r.block();
      },
      "512 setPitchBend 16383 12 2\n"
      "569 setPitchBend 0 2 7\n" },

    { "controller 123",
      [] (Rig& r) {
          r.noteOn (48, 100, 0); // 64
          r.noteOn (100, 100, 0);
          r.blocks (10);         // the package became a noise (key 100 joined last)
          r.noteOn (60, 100, 0); // 704, still collecting when controller 123 comes
          r.controller (123, 0, 9);
          r.blocks (2);
          r.noteOff (60, 0);     // no longer in a package: nothing
          r.blocks (10);
      },
      "505 playNoise 100 100 1\n"
      "713 stopNoise 100 1 1\n"
      "713 stopNoise 100 -1 0\n"
      "768 stopAllNoises\n" },
};

class GoldenTrace : public ::testing::TestWithParam<TraceCase>
{
};
} // namespace

TEST_P (GoldenTrace, OutputCallsMatch)
{
    Rig rig;
    GetParam().play (rig);
    EXPECT_EQ (rig.trace(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Engine, GoldenTrace, ::testing::ValuesIn (traceCases), [] (const auto& info) {
    std::string name = info.param.name;
    for (auto& c : name)
        if (! std::isalnum ((unsigned char) c))
            c = '_';
    return name;
});
