#include "PedalPropertySuite.h"

using namespace EffectRack;
using namespace EffectRack::pedaltest;

// FuzzFuzz's limit holds at every corner; the others stay well inside 16.
INSTANTIATE_TEST_SUITE_P (DrivePedals, PedalPropertySuite,
                          ::testing::ValuesIn (pedalSuiteCases (drivePedalTypes(), 16.0f, { { "FuzzFuzz", 0.76f } })),
                          suiteCaseName);
