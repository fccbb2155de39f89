/*
 * Chooses the sample one instance plays for a note and velocity. A user first flattens the shared
 * groups into index tables; a pick then settles set and layer, with the fallback search stepping
 * in where a sample is missing, follows the tables to one round-robin bag and draws a slot. The
 * patch is only read here, while bags and random generator belong to the user and change with the
 * draws. Until buildIndex has run, picks come back empty.
 */
#include "SamplePick.h"

#include "HPerfFallbackData.h"

#include <cmath>

// Counts above 64 are cut to the capacity of order.
RoundRobinBag::RoundRobinBag (int roundRobins) noexcept
    : size ((std::uint16_t) juce::jlimit (0, 64, roundRobins)), recent ((std::uint16_t) (size / 2))
{
    // The upper numbers start out held back although nothing was drawn yet: with size 5 the first
    // draw gives 0, 1 or 2.
    for (int i = 0; i < 64; ++i)
        order[(size_t) i] = (std::uint8_t) i;
}

int RoundRobinBag::draw (juce::Random& random) noexcept
{
    if (size == 0)
        return -1;
    const int eligible = size - recent;
    // The 48-bit generator's index below n: (next 32-bit value x n) >> 32.
    const int i = random.nextInt (eligible);
    const int r = order[(size_t) i];
    // Places from eligible upwards form a ring of held-back numbers. The swap puts r in the ring's
    // oldest place and frees the number there: with size 5, drawing 1 turns 0 1 2 3 4 into 0 3 2 1
    // 4, and two more draws free the 1 again. Size 1 has no ring and must skip the modulo by zero.
    if (recent != 0)
    {
        std::swap (order[(size_t) i], order[(size_t) (eligible + cursor)]);
        cursor = (std::uint16_t) ((cursor + 1) % recent);
    }
    return r;
}

// The incoming set on its own layer is not tested first; pickSample has done that. Both references
// change only on a hit.
bool SampleFallbackSearch::find (std::int32_t& set, int& layer, int note) const noexcept
{
    if (set < 0 || set >= HPerf::tableSize)
        return false;
    const int L = layer - 1;
    // Taken from the original set and kept for every set along the chain.
    const auto mode = HPerfFallbackData::modeOf (HPerf (set));
    auto tryCandidate = [&] (std::int32_t s, int l) {
        if (! patch.hasSample (s, l, note))
            return false;
        set = s;
        layer = l + 1;
        return true;
    };

    std::int32_t h = set;
    // Chains end by construction; the bound keeps a damaged table from looping.
    for (int step = 0; step <= HPerf::tableSize; ++step)
    {
        // Nearest layers first, lower before upper: L = 2 of 8 tries 1, 3, 0, 4, 5, 6, 7.
        if (mode == HPerfFallbackData::modeOtherLayersFirst)
            for (int d = 1; L - d >= 0 || L + d < numLayers; ++d)
            {
                if (L - d >= 0 && L - d < numLayers && tryCandidate (h, L - d))
                    return true;
                if (L + d >= 0 && L + d < numLayers && tryCandidate (h, L + d))
                    return true;
            }
        // The twin lies 8 higher and exists only for sets with bit 3 clear: 16 tries 24.
        if (h < 1599 && (h & 8) == 0 && tryCandidate (h + 8, L))
            return true;
        h = HPerfFallbackData::fallbackOf (HPerf (h)).value;
        if (h < 0 || h >= HPerf::tableSize)
            return false;
        if (tryCandidate (h, L))
            return true;
    }
    return false;
}

SamplePatch::User::User (SamplePatch& patch) : m_patch (patch) {}

SamplePatch::User::~User() = default;

void SamplePatch::User::buildIndex()
{
    m_firstUnit.clear();
    m_noteBase.clear();
    m_bagStart.clear();
    m_bags.clear();

    std::int32_t unitPosition = 0, noteBase = 0, bagCount = 0;
    // Null groups and layers still get a -1 entry, which keeps positions aligned with set and
    // layer numbers. With group 0 null and group 1 holding unit, null, unit, m_firstUnit is -1, 0
    // and m_noteBase is 0, -1, 128.
    for (const auto& group : m_patch.groups)
    {
        if (group == nullptr)
        {
            m_firstUnit.push_back (-1);
            continue;
        }
        m_firstUnit.push_back (unitPosition);
        for (const auto& unit : group->layers)
        {
            if (unit == nullptr)
            {
                m_noteBase.push_back (-1);
                continue;
            }
            m_noteBase.push_back (noteBase);
            m_bagStart.insert (m_bagStart.end(), 128, -1);
            for (const auto& zone : unit->zones)
            {
                // All notes of a zone share its bags, so a draw on one note also holds that number
                // back for its neighbours.
                for (int note = zone.lowNote; note <= zone.highNote; ++note)
                    m_bagStart[(size_t) (noteBase + note)] = bagCount;
                for (auto word : zone.layerWords)
                    m_bags.emplace_back (SampleZone::roundRobinsOf (word));
                bagCount += (std::int32_t) zone.layerWords.size();
            }
            noteBase += 128;
        }
        unitPosition += (std::int32_t) group->layers.size();
    }
    m_indexBuilt = true;
}

void SamplePatch::User::pickSample (SamplePick& out, std::int32_t set, std::int32_t preferred, int layer, int note,
                                    int velocity) noexcept
{
    out = SamplePick();
    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (! m_patch.isLoaded() || m_patch.groups.empty() || note < 0 || note > 127 || velocity < 0 || velocity > 127)
        return;

    const auto& search = m_patch.fallbackSearch;
    std::int32_t chosen = HPerf::emptyValue;
    int chosenLayer = 0;
    if (preferred >= 0)
    {
        int found = 1;
        std::int32_t s = preferred;
        if (m_patch.hasSample (preferred, 0, note))
            chosen = preferred;
        else if (search.find (s, found, note))
            chosen = s;   // a preferred set is always read on layer 0
        chosenLayer = 0;
    }
    // Also reached when the preferred set led nowhere. The search counts layers from 1, hence + 1
    // going in and - 1 coming out.
    if (chosen < 0)
    {
        int found = layer + 1;
        std::int32_t s = set;
        if (m_patch.hasSample (set, layer, note))
            chosen = set, chosenLayer = layer;
        else if (search.find (s, found, note))
            chosen = s, chosenLayer = found - 1;
        else
            return;
    }

    const auto* group = m_patch.groups[(size_t) chosen].get();
    if (group == nullptr || chosenLayer < 0 || chosenLayer >= (int) group->layers.size())
        return;
    const auto* unit = group->layers[(size_t) chosenLayer].get();
    const auto* zone = unit != nullptr ? unit->zoneFor (note) : nullptr;
    if (zone == nullptr || unit->slots.empty())
        return;
    const int velocityLayer = zone->velocityTable[(size_t) velocity];
    if (velocityLayer < 0)
        return;

    // Tables of this user: set -> first unit, + layer -> note base, + note -> first bag, + velocity layer.
    if ((size_t) chosen >= m_firstUnit.size() || m_firstUnit[(size_t) chosen] < 0)
        return;
    const auto unitIndex = (size_t) (m_firstUnit[(size_t) chosen] + chosenLayer);
    if (unitIndex >= m_noteBase.size() || m_noteBase[unitIndex] < 0)
        return;
    const auto startIndex = (size_t) (m_noteBase[unitIndex] + note);
    if (startIndex >= m_bagStart.size() || m_bagStart[startIndex] < 0)
        return;
    const auto bagIndex = (size_t) (m_bagStart[startIndex] + velocityLayer);
    if (bagIndex >= m_bags.size())
        return;
    auto& bag = m_bags[bagIndex];

    const auto word = zone->layerWords[(size_t) velocityLayer];
    const int first = SampleZone::firstSlotOf (word), count = SampleZone::roundRobinsOf (word);
    out.keyNote = (std::uint8_t) zone->keyNote;
    out.layerVelocity = (std::uint8_t) SampleZone::velocityOf (word);
    // Null covers an empty slot as well as a number out of range, including the -1 of an empty
    // bag.
    auto slotSample = [&] (int r) -> qrm::DFDSample* {
        const int s = first + r;
        return r >= 0 && r < count && s >= 0 && s < (int) unit->slots.size() ? unit->slots[(size_t) s].get() : nullptr;
    };

    // At most size draws; then the first present slot; else nothing.
    qrm::DFDSample* sample = nullptr;
    for (int attempt = 0; attempt < bag.size && sample == nullptr; ++attempt)
        sample = slotSample (bag.draw (m_random));
    // Draws can repeat within size attempts and so miss a present slot; this scan also reaches
    // numbers beyond the bag's 64.
    for (int r = 0; r < count && sample == nullptr; ++r)
        sample = slotSample (r);
    // Key note and layer velocity are already filled in, so the whole result is reset.
    if (sample == nullptr)
    {
        out = SamplePick();
        return;
    }

    out.sample = sample;
    out.perf = chosen;
    // Equal temperament: three semitones above the key note gives 2^(3/12), about 1.189.
    out.ratio = group->pitched ? std::exp2 ((note - zone->keyNote) / 12.0) : 1.0;
}
