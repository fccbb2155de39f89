/*
 * Creates pluck and stop records, takes them out of their lists and picks a pluck's release set. A
 * pluck draws a new serial from one atomic counter, while a stop record carries the serial of the
 * pluck it ends and draws none. Destruction detaches a record from its strum chain and both lists,
 * so its owner can delete it wherever it stands.
 */
#include "StrPluck.h"

#include "../HPerfMaps.h"

namespace
{
std::atomic<std::int64_t> pluckCounter { 0 };
}

StrPluck::StrPluck (std::uint8_t chordNameFlag, EngineTime start, int string, int fret, ParamPackage* p) noexcept
    : FastSpeedManager::HPerfPrompt (static_cast<HPerfSeparate::Data&> (*this)),
      package (p),
      position (string, fret),
      secondShift (chordNameFlag),
      serial (pluckCounter.fetch_add (1, std::memory_order_relaxed) + 1),
      startTime (start)
{
}

// Kind 4 becomes kind 1 with stopVariant 1; the timeline's handOver copies that variant to the
// pluck, where chooseReleasePerf passes it on to releaseVariant.
StrPluck::StrPluck (EngineTime start, std::int64_t stoppedSerial, int kind) noexcept
    : FastSpeedManager::HPerfPrompt (static_cast<HPerfSeparate::Data&> (*this)),
      stopVariant (kind == 4 ? 1 : 0),
      stopKind ((std::int8_t) (kind == 4 ? 1 : kind)),
      serial (stoppedSerial),
      startTime (start)
{
}

StrPluck::~StrPluck()
{
    leaveChain();
    Node1::unlink();
    Node0::unlink();
}

std::int64_t StrPluck::peekNextSerial() noexcept
{
    return pluckCounter.load (std::memory_order_relaxed) + 1;
}

void StrPluck::leaveChain() noexcept
{
    if (chainEarlier != nullptr)
        chainEarlier->chainLater = chainLater;
    if (chainLater != nullptr)
        chainLater->chainEarlier = chainEarlier;
    chainEarlier = chainLater = nullptr;
}

StrPluck* StrPluck::previousOnString (const Node0& head) noexcept
{
    auto* n = Node0::getPrev();
    return n == &head || n == nullptr ? nullptr : n->object();
}

StrPluck* StrPluck::nextOnString (const Node0& head) noexcept
{
    auto* n = Node0::getNext();
    return n == &head || n == nullptr ? nullptr : n->object();
}

void StrPluck::chooseReleasePerf (int k) noexcept
{
    if (playedSet == HPerf::emptyValue)
    {
        releaseSet = HPerf::emptyValue;
        return;
    }

    releaseVariant = stopVariant;
    const HPerf played (playedSet);

    // A set outside OpnMap gets 1604 whatever k is. Otherwise k decides: k = 2 gives 1607 for a
    // set in OpnMap alone and 1603 for one also in PinchHarmMap.
    if (! OpnMap::contains (played))
        releaseSet = 1604;
    else if (! PinchHarmMap::contains (played))
        releaseSet = k == 3 ? 1606 : (k == 1 || k == 4) ? 1605 : k == 2 ? 1607 : HPerf::emptyValue;
    else
        releaseSet = (k == 1 || k == 3 || k == 4) ? 1602 : k == 2 ? 1603 : HPerf::emptyValue;
}
