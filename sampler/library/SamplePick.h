#pragma once

#include "SamplePatch.h"

#include <cstdint>
#include <vector>

/** The result of a pick. */
struct SamplePick
{
    qrm::DFDSample* sample = nullptr;         ///< no counted reference: take one to keep it
    std::int32_t perf = HPerf::emptyValue;    ///< the set actually used; -2 when nothing was found
    std::uint8_t layerVelocity = 255;         ///< velocity of the chosen velocity layer; 255: none
    std::uint8_t keyNote = 255;               ///< key note of the chosen zone; 255: none
    double ratio = 0.0;                       ///< playback-rate ratio to the played note; 0: none
};

/** The round robins of one velocity layer: draws never repeat the size / 2 most recent ones. */
struct RoundRobinBag
{
    std::uint16_t size = 0;      ///< round-robin count of the layer, at most 64
    std::uint16_t recent = 0;    ///< size / 2: how many recent draws are held back
    std::uint16_t cursor = 0;    ///< next place of the held-back region to fill
    std::array<std::uint8_t, 64> order {};   ///< permutation of 0 .. size - 1

    explicit RoundRobinBag (int roundRobins = 0) noexcept;
    /** Draws the next round-robin number with the generator; updates the held-back region. */
    int draw (juce::Random& random) noexcept;
};

/** One instance's view of the shared patch: lookup tables from (set, layer, note, velocity layer)
    to a round-robin bag, the bags, and the instance's own random generator. pickSample runs on
    the instance's audio thread (one call at a time per user); buildIndex never does.

    Usage (instance construction, then the audio thread):
        SamplePatch::User::Ptr user = new SamplePatch::User (patch);
        patch.addUser (user.get());          // builds the index, registers for rebuilds
        SamplePick pick;
        user->pickSample (pick, set, HPerf::emptyValue, string - 1, note, 100);
*/
class SamplePatch::User : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<User>;

    explicit User (SamplePatch& patch);
    ~User() override;

    /** Rebuilds the tables and bags from the patch (every bag starts afresh). Allocates: not on the
        audio thread. The patch calls it under its user lock (addUser, end of a load). */
    void buildIndex();

    /** Picks a sample for (set, preferred set or -2, layer = string index, note, velocity index).
        Allocates nothing, takes no lock; a pick that finds nothing leaves out empty (perf -2).
        A velocity layer whose drawn slots are all empty is given at most size draws, then a scan
        for any present slot, else no sample. */
    void pickSample (SamplePick& out, std::int32_t set, std::int32_t preferred, int layer, int note, int velocity) noexcept;

    /** Seeds this user's generator (tests, reproducible renders). */
    void setSeed (juce::int64 seed) noexcept { m_random.setSeed (seed); }

    bool isIndexBuilt() const noexcept { return m_indexBuilt; }
    SamplePatch& getPatch() const noexcept { return m_patch; }

private:
    SamplePatch& m_patch;
    bool m_indexBuilt = false;
    std::vector<std::int32_t> m_firstUnit;   // by set: first unit position, -1 for an empty group
    std::vector<std::int32_t> m_noteBase;    // by unit position: start in m_bagStart, -1 for none
    std::vector<std::int32_t> m_bagStart;    // 128 per unit: first bag of the note's zone, -1 for none
    std::vector<RoundRobinBag> m_bags;
    juce::Random m_random;
    JUCE_DECLARE_NON_COPYABLE (User)
};
