#include "StrPluckTimeline.h"

#include <cmath>

namespace
{
constexpr double legatoStrumGapMs = 500.0;
constexpr double legatoStringGapMs = 1000.0;
constexpr int maxStrumPlucks = 64;

bool legatoOn (const StrPluck& p) noexcept
{
    return p.package != nullptr && p.package->has (PackageSwitch::legatoMode);
}
} // namespace

StrPluckTimeline::StrPluckStrumming::~StrPluckStrumming()
{
    while (! strumList.isEmpty())
        strumList.getNext()->unlink();
}

StrPluckTimeline::StrPluckTimeline (Manager& owner) : manager (owner)
{
    reset (48000.0);
}

StrPluckTimeline::~StrPluckTimeline()
{
    reset (48000.0);
    clear();
}

void StrPluckTimeline::reset (double sampleRate) noexcept
{
    for (int s = 1; s <= 7; ++s)
        while (! lists[(size_t) s].isEmpty())
            deleteRecord (lists[(size_t) s].getNext()->object());

    processed = 0;
    lastStrumTime = 0;
    stringTimes.fill (0);
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    lastStrumPosition = StringFret::none();
    memory.fill (StringFret::none());
}

void StrPluckTimeline::clear() noexcept
{
    for (auto& head : lists)
        while (! head.isEmpty())
            head.getNext()->unlink();
}

int StrPluckTimeline::countRecords() const noexcept
{
    int n = 0;
    for (int s = 1; s <= 7; ++s)
        n += lists[(size_t) s].countNodes();
    return n;
}

StrPluck* StrPluckTimeline::latestOn (int s) noexcept
{
    auto& head = lists[(size_t) s];
    return head.isEmpty() ? nullptr : head.getPrev()->object();
}

double StrPluckTimeline::millisBetween (EngineTime later, EngineTime earlier) const noexcept
{
    return (double) (later - earlier) / rate * 1000.0;
}

//==============================================================================
StrPluckTimeline::Due StrPluckTimeline::nextDue (EngineTime t) const noexcept
{
    // The earliest record not yet handed over that starts before t; on equal times the lower
    // string goes first, and within a string the list order holds.
    Due best;
    for (int s = 1; s <= 7; ++s)
    {
        const auto& head = lists[(size_t) s];
        for (auto* node = head.getNext(); node != &head; node = node->getNext())
        {
            auto* r = node->object();
            if (r->startTime >= t)
                break;
            if (r->due != 0)
                continue;
            if (best.record == nullptr || r->startTime < best.record->startTime)
                best = { r, s };
            break;
        }
    }
    return best;
}

void StrPluckTimeline::handOver (Due d) noexcept
{
    auto& r = *d.record;
    auto* q = r.previousOnString (lists[(size_t) d.string]);

    if (r.isStop())
    {
        // A stop whose pluck went with a cancelled strum ends nothing.
        if (q != nullptr && ! q->isStop())
        {
            q->stopVariant = r.stopVariant;
            r.stoppedStart = q->startTime;
            manager.onStopDue (*this, *q, r.startTime, r.stopKind);
        }
        if (r.voiceId == -1)
            r.voiceId = -2;
        if (q != nullptr)
            deleteRecord (q);
    }
    else
    {
        StrPluck* previous = nullptr;
        StrPluck* deleteAfter = nullptr;
        if (q != nullptr)
        {
            if (q->voiceStopped != 0)
            {
                deleteRecord (q);
            }
            else
            {
                previous = q->isStop() ? nullptr : q;
                deleteAfter = q;
            }
        }
        manager.onPluckDue (*this, previous, r);
        if (r.voiceId == -1)
            r.voiceId = -2;
        if (deleteAfter != nullptr)
            deleteRecord (deleteAfter);
    }

    r.due = 1;
}

void StrPluckTimeline::advance (EngineTime t) noexcept
{
    // Records go in time order across the strings, so that a long block hands them over in the
    // same order as many short ones would: what the manager draws per pluck then does not depend
    // on the block size.
    for (auto d = nextDue (t); d.record != nullptr; d = nextDue (t))
        handOver (d);
    processed = t;
}

void StrPluckTimeline::advance (StrPluckTimeline& first, StrPluckTimeline& second, EngineTime t) noexcept
{
    // Both guitars share one sound source: interleave their records by time, the first guitar's
    // going first on equal times.
    for (;;)
    {
        const auto a = first.nextDue (t);
        const auto b = second.nextDue (t);
        if (a.record == nullptr && b.record == nullptr)
            break;
        if (b.record == nullptr || (a.record != nullptr && a.record->startTime <= b.record->startTime))
            first.handOver (a);
        else
            second.handOver (b);
    }
    first.processed = t;
    second.processed = t;
}

//==============================================================================
void StrPluckTimeline::insertByTime (int s, StrPluck& p) noexcept
{
    auto& head = lists[(size_t) s];
    auto* anchor = head.getPrev();
    while (anchor != &head && anchor->object()->startTime > p.startTime)
        anchor = anchor->getPrev();
    StrPluck::Node0::insertAfter (anchor, &p);
}

void StrPluckTimeline::schedule (StrPluckStrumming& item, Serials& serials, Overtake scope) noexcept
{
    serials.fill (noPluck);
    item.run();

    // Sort by start time, earliest first (stable for equal times).
    std::array<StrPluck*, maxStrumPlucks> plucks {};
    int n = 0;
    while (! item.strumList.isEmpty() && n < maxStrumPlucks)
    {
        auto* p = item.strumList.getNext()->object();
        p->StrPluck::Node1::unlink();
        int i = n++;
        while (i > 0 && plucks[(size_t) i - 1]->startTime > p->startTime)
        {
            plucks[(size_t) i] = plucks[(size_t) i - 1];
            --i;
        }
        plucks[(size_t) i] = p;
    }
    // A strum never holds more than a pluck per string; anything beyond the work array goes.
    while (! item.strumList.isEmpty())
        deleteRecord (item.strumList.getNext()->object());

    if (n == 0)
        return;

    auto* latest = plucks[(size_t) n - 1];
    const EngineTime z = latest->startTime;

    bool hold = true;
    if (millisBetween (z, lastStrumTime) < legatoStrumGapMs && legatoOn (*latest))
        hold = false;
    lastStrumTime = z;
    const StringFret previousStrumPosition = lastStrumPosition;
    lastStrumPosition = latest->position;

    // Records that the new strum overtakes: everything after z, and plucks at exactly z.
    std::array<bool, 8> used {};
    for (int i = 0; i < n; ++i)
        if (const int s = plucks[(size_t) i]->position.string; s >= 1 && s <= 7)
            used[(size_t) s] = true;
    for (int s = 1; s <= 7; ++s)
        while (auto* r = (scope == Overtake::allStrings || used[(size_t) s]) ? latestOn (s) : nullptr)
        {
            if (r->startTime < z || (r->startTime == z && r->isStop()))
                break;
            cancel (*r, z);
        }

    StrPluck* before = nullptr;
    for (int i = n - 1; i >= 0; --i)
    {
        auto* p = plucks[(size_t) i];
        const int s = p->position.string;
        if (s < 1 || s > 7)
        {
            deleteRecord (p);
            continue;
        }

        const StringFret remembered = memory[(size_t) s];
        if (! hold || (millisBetween (p->startTime, stringTimes[(size_t) s]) < legatoStringGapMs && ! legatoOn (*p)))
        {
            memory[(size_t) s] = p->position;
            p->breakFlag = 0;
        }
        else
        {
            p->breakFlag = 1;
        }
        stringTimes[(size_t) s] = p->startTime;
        p->previousPosition = p->strumItemFlag == 1 ? previousStrumPosition : remembered;
        serials[(size_t) s] = p->serial;

        if (auto* last = latestOn (s); last != nullptr && last->startTime == p->startTime)
            cancel (*last, z);

        insertByTime (s, *p);

        // Stops still waiting after the new pluck were for the pluck before it, which the new
        // pluck's handover ends anyway; left there, they would end the new pluck instead.
        while (auto* next = p->nextOnString (lists[(size_t) s]))
        {
            if (! next->isStop() || next->due != 0)
                break;
            deleteRecord (next);
        }

        if (before != nullptr)
        {
            before->chainEarlier = p;
            p->chainLater = before;
        }
        before = p;
    }
}

//==============================================================================
void StrPluckTimeline::cancel (StrPluck& p, EngineTime t) noexcept
{
    const int s = p.position.string;
    const bool wasPluck = ! p.isStop();
    auto* earlier = p.chainEarlier;
    deleteRecord (&p);

    // The pluck that sounds on the string at t (the latest record starting at or before t) ends
    // at t. Placing the stop by time keeps the list ordered even when the cancelled pluck had
    // later-starting records before it.
    if (t >= 0 && wasPluck && s >= 1 && s <= 7)
    {
        auto& head = lists[(size_t) s];
        auto* node = head.getPrev();
        while (node != &head && node->object()->startTime > t)
            node = node->getPrev();
        if (node != &head && ! node->object()->isStop())
        {
            auto* q = node->object();
            auto* next = q->nextOnString (head);
            if (next == nullptr || ! next->isStop() || next->startTime != t)
                StrPluck::Node0::insertAfter (node, new StrPluck (t, q->serial, 1));
        }
    }

    // The rest of the strum goes with it, down to its earliest pluck, but only what would start at
    // or after t: a pluck that already sounds (or starts before t) is ended by its own string's
    // next record, never deleted under its voice.
    if (earlier != nullptr && earlier->startTime >= t && earlier->due == 0)
        cancel (*earlier, t);
}

//==============================================================================
void StrPluckTimeline::stop (const Serials& serials, EngineTime t, int k) noexcept
{
    for (int s = 1; s <= 7; ++s)
    {
        auto* x = latestOn (s);
        if (x == nullptr || x->serial != serials[(size_t) s] || x->isStop())
            continue;

        StrPluck* y = nullptr;
        for (auto* c = x; c != nullptr; c = c->chainEarlier)
            if (c->startTime >= t && c->due == 0)
            {
                y = c;
                break;
            }

        if (y != nullptr)
        {
            const bool wasLatest = y == x;
            cancel (*y, t);
            if (wasLatest)
                continue;
        }

        auto* stopRecord = new StrPluck (t, x->serial, k);
        StrPluck::Node0::insertAfter (static_cast<StrPluck::Node0*> (x), stopRecord);
    }
}
