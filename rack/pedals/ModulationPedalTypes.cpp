/*
 * Builds the table that pairs each modulation or pitch pedal's identifier and name with a factory
 * and with the knobs that format their own text. A pedal is created only when its factory pointer
 * is called.
 */
#include "ModulationPedalTypes.h"

#include "Chorus.h"
#include "Flanger.h"
#include "Octave.h"
#include "Phaser.h"
#include "PitchPedal.h"
#include "Stepper.h"
#include "Tremolo.h"
#include "WahX.h"
#include "Talker.h"
#include "Wahwah.h"

namespace EffectRack
{
namespace
{
// Each instantiation is a plain function that fits the table's make pointer; the caller takes over
// the new object.
template <typename T>
RackEffect* makePedal() { return new T(); }

/** Pan depth, clock and the 48 step values. */
std::vector<int> stepperOwnTexts()
{
    std::vector<int> own { 1, 2 };
    // Adds locals 7 to 54, which makes 48 entries.
    for (int k = 7; k < 55; ++k)
        own.push_back (k);
    return own;
}
} // namespace

const std::vector<PedalTypeInfo>& modulationPedalTypes()
{
    // Built once, on the first call. An own-text list has to agree with the pedal's handleInit:
    // Phaser, for example, installs percent texts on 4 to 8 and its own on 3 and 9.
    static const std::vector<PedalTypeInfo> types {
        { 123483, "Tremolo", makePedal<Tremolo>, { 3, 6 } },
        { 123484, "Flanger", makePedal<Flanger>, { 3, 8 } },
        { 123485, "Chorus", makePedal<Chorus>, { 3, 7 } },
        { 123486, "Phaser", makePedal<Phaser>, { 3, 9 } },
        { 123487, "Wahwah", makePedal<Wahwah>, { 4, 6 } },
        { 123488, "Talker", makePedal<Talker>, { 4, 6 } },
        { 123493, "Stepper", makePedal<Stepper>, stepperOwnTexts() },
        { 123495, "WahX", makePedal<WahX>, { 5, 7, 8, 9 } },
        { 123496, "PitchPedal", makePedal<PitchPedal>, { 1 } },
        { 123497, "Octave", makePedal<Octave>, { 2, 4, 5 } },
    };
    return types;
}
} // namespace EffectRack
