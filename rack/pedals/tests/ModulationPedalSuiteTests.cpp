#include "PedalPropertySuite.h"

#include "ModulationPedalTypes.h"

using namespace EffectRack;
using namespace EffectRack::pedaltest;

// The modulation pedals through the same property suite as the drive pedals. Their LFO phase
// runs on over a reset by design, and Tremolo, Wahwah, Talker and Stepper keep their smoothers
// and filters so that a reset leaves the output continuous: the reset check is skipped for those.
INSTANTIATE_TEST_SUITE_P (ModulationPedals, PedalPropertySuite,
                          ::testing::ValuesIn (pedalSuiteCases (modulationPedalTypes(), 16.0f, {},
                                                                { "Tremolo", "Flanger", "Chorus", "Phaser", "Wahwah", "Talker",
                                                                  "Stepper", "WahX" })),
                          suiteCaseName);
