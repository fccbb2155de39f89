/*
 * Turns key events into packages that are collected, played and stopped in time order. addKey and
 * restrike fill the collecting package and schedule it; advanceTo closes it once due, plays it and
 * moves it to the sounding list. releaseKey schedules a note-off that fireEvent later matches
 * against the package's restrike count, so a re-opened package outlives note-offs meant for its
 * earlier strike. A stop mark belongs to its package until that package is re-opened and closed
 * again, then to the orphan list.
 */
#include "PolyNoteEngine.h"

#include "../GuitarNeckInfo.h"

PolyNoteEngine::PolyNoteEngine (const ChordDetector& detector) noexcept : chordDetector (detector)
{
    for (int i = 0; i < (int) keys.size(); ++i)
        keys[(size_t) i].keyNumber = (std::uint8_t) i;
}

// The derived engine is already destroyed here, so stopKeyPackage can no longer be called and
// everything is dropped unstopped.
PolyNoteEngine::~PolyNoteEngine()
{
    dropEverything();
}

MultiKeyPackage* PolyNoteEngine::lastSoundingPackage() const noexcept
{
    return soundingPackages.isEmpty() ? nullptr : soundingPackages.getPrev()->object();
}

DelayedEvent* PolyNoteEngine::firstDelayed() const noexcept
{
    return delayedEvents.isEmpty() ? nullptr : delayedEvents.getNext()->object();
}

//==============================================================================
void PolyNoteEngine::addKey (int k, int v, EngineTime t)
{
    if (k < 0 || k > 127)
        return;

    ParamPackage::Ptr pp (currentParamPackage());
    MultiKeyPackage* p = collecting.get();

    if (p == nullptr)
    {
        // Striking a stored key again while others are still held re-opens the package, so the
        // whole chord sounds again. The higher restrike count outdates pending note-offs: one made
        // at count 0 does nothing once the count is 1.
        auto* last = lastSoundingPackage();
        if (last != nullptr && last->storeContains (k) && last->hasHeldKey() && ! pp->has (PackageSwitch::legatoMode))
        {
            static_cast<DlistNode<MultiKeyPackage, 0>*> (last)->unlink();
            last->params = pp;
            ++last->restrikeCount;
            p = last;
        }
        else
        {
            p = new MultiKeyPackage (pp.get(), t);
        }
        collecting = p;
    }

    keys[(size_t) k].joinPackage (*p, v);
    // Each key restarts the window: with 1000 samples, keys at 0 and 600 make the package due at
    // 1600. The time must be set before scheduling, which sorts by it.
    p->timeStamp = t;
    p->fingering = nullptr;
    scheduleEvent (*p);
}

void PolyNoteEngine::restrike (EngineTime t, int k, int v, int m, int s)
{
    if (k < 0 || k > 127)
        return;

    MultiKeyPackage* p = collecting.get();
    if (p == nullptr)
        p = lastSoundingPackage();
    if (p == nullptr)
        return;

    // The old parameters are kept in q before the renewal, so m and s written afterwards reach
    // this package only and not the new current one that later keys use.
    ParamPackage::Ptr q (currentParamPackage());
    renewParamPackage();
    q->mutingSwitch = (std::uint8_t) m;
    q->pickingSelector = (std::uint8_t) s;
    p->params = q;

    static_cast<DlistNode<MultiKeyPackage, 0>*> (p)->unlink();
    ++p->restrikeCount;
    p->timeStamp = t;
    p->fingering = nullptr;
    // Set outright, so a softer technique key lowers the velocity; joinPackage could only raise
    // it.
    p->maxVelocity = (std::int8_t) v;

    collecting = p;
    scheduleEvent (*p);
    keys[(size_t) k].joinPackage (*p, v);
}

void PolyNoteEngine::advanceTo (EngineTime T)
{
    MultiKeyPackage* p = collecting.get();
    if (p == nullptr)
        return;

    const EngineTime D = p->dueTime();
    if (D > T)
        return;

    const EngineTime interval = D - lastCloseTime;
    lastCloseTime = D;

    const bool pitch = ! p->hasNonPitchKey;
    if (pitch)
    {
        bool playable = p->keyCount > 0;
        // Without drop tuning at least one key must be above 34: a store of 33 and 34 is dropped,
        // while 34 and 40 is played.
        if (playable && ! p->params->has (PackageSwitch::dropTuning))
        {
            playable = false;
            for (int i = 0; i < p->keyCount; ++i)
                playable = playable || p->keyStore[(size_t) i] > 34;
        }

        if (! playable)
        {
            delete p; // its stop mark goes with it, unstopped
            collecting.reset();
            return;
        }
    }

    // Only a re-opened package still has a mark here. It moves to the orphans because the new mark
    // takes its place, while the earlier notes still need stopping.
    if (p->stopMark != nullptr)
    {
        orphanStopMarks.append (*p->stopMark);
        p->stopMark = nullptr;
    }

    p->timeStamp = MultiKeyPackage::closedStamp;

    if (pitch)
    {
        const auto match = chordDetector.detect (*p, p->params->preferredFret);
        p->chordName = match.name != nullptr ? match.name : "";
        p->fingering = match.fingering;
    }

    const std::int32_t code = ! pitch                                    ? playCodeNonPitch
                              : p->params->has (PackageSwitch::unisonBend) ? playCodeUnisonBend
                                                                           : playCodeNormal;

    // Later parameter changes go to the new current package, so this one keeps the values it is
    // played with.
    renewParamPackage();

    StopMark* mark = playKeyPackage (*p, D, code);
    if (pitch)
        mark->firstKey = p->keyStore[0];
    p->stopMark = mark;

    if (! mark->isStopGesture())
    {
        // A recognised chord, or legato within the interval limit, ends all that sounds; otherwise
        // only the orphans stop and other packages ring on. This package joins the sounding list
        // afterwards, so it cannot stop itself.
        const bool replaceAll = p->fingering != nullptr || (p->params->has (PackageSwitch::legatoMode) && interval > -500);

        if (replaceAll)
        {
            stopSounding (D, stopKindReplaced, false);
        }
        else
        {
            while (! orphanStopMarks.isEmpty())
            {
                auto* orphan = orphanStopMarks.getNext()->object();
                orphan->DlistNode<StopMark, 0>::unlink();
                stopKeyPackage (*orphan, D, stopKindReplaced);
                delete orphan;
            }
        }
    }

    soundingPackages.append (*p);
    static_cast<DelayedEvent*> (p)->unlink();
    collecting.reset();
}

//==============================================================================
void PolyNoteEngine::releaseKey (int k, EngineTime t, std::int32_t W, std::int32_t R)
{
    if (k > 127)
        return;

    MultiKeyPackage* p = nullptr;
    if (k >= 0)
    {
        auto& record = keys[(size_t) k];
        p = record.package.get();
        if (p == nullptr)
            return;

        record.velocity = 0;
        // Unlinked before the test below, so hasHeldKey sees the other keys only; the last one to
        // go up schedules the note-off.
        record.unlink();
        record.package.reset();
        if (p->hasHeldKey())
            return;
    }

    const auto key = k < 0 ? DelayedNoteOffEvent::releasedOnlyKey : (std::uint8_t) k;
    auto* e = new DelayedNoteOffEvent (key, t + (EngineTime) W + (EngineTime) R, k < 0 ? -1 : p->restrikeCount, p);
    scheduleEvent (*e);
}

void PolyNoteEngine::scheduleStopAll (EngineTime t, std::int32_t W, std::int32_t R)
{
    auto* e = new DelayedNoteOffEvent (DelayedNoteOffEvent::stopAllKey, t + (EngineTime) W + (EngineTime) R,
                                       DelayedNoteOffEvent::stopAllRestrike, nullptr);
    // The stop kind is fixed now, whereas a single note-off reads the velocity class when it
    // fires.
    e->stopKind = (std::int8_t) currentParamPackage()->velocityClass;
    scheduleEvent (*e);
}

void PolyNoteEngine::scheduleEvent (DelayedEvent& event) noexcept
{
    // The event leaves the list first so that it is not compared with itself. The search runs from
    // the latest event: with 100, 200, 200 pending, a new 200 goes right after 100.
    event.unlink();
    const EngineTime due = event.dueTime();

    auto* node = delayedEvents.getPrev();
    while (node != &delayedEvents && node->object()->dueTime() >= due)
        node = node->getPrev();

    DlistNode<DelayedEvent, 0>::insertAfter (node, &event);
}

void PolyNoteEngine::fireEvent (DelayedEvent& event, EngineTime D)
{
    if (auto* package = event.asKeyPackage())
    {
        // advanceTo may delete the package, so the test after it compares the pointer with the
        // collecting one before using it.
        advanceTo (D);

        // A package that did not close (it cannot be due) goes back rather than leaking.
        if (collecting.get() == package && ! package->isScheduled())
            scheduleEvent (*package);
        return;
    }

    auto& e = static_cast<DelayedNoteOffEvent&> (event);

    if (e.key == DelayedNoteOffEvent::releasedOnlyKey)
    {
        stopSounding (D, stopKindAllOff, true);
    }
    else if (e.key == DelayedNoteOffEvent::stopAllKey)
    {
        stopSounding (D, e.stopKind, false);
    }
    else
    {
        ParamPackage::Ptr cp (currentParamPackage());
        MultiKeyPackage* p = e.package.get();

        // With the sustain pedal down the note-off is discarded and the package sounds on; the
        // pedal's own release event later stops the packages without held keys.
        if (p != nullptr && p->restrikeCount == e.restrikeCount && p->stopMark != nullptr
            && ! cp->has (PackageSwitch::sustainPedal))
        {
            StopMark* mark = p->stopMark;
            stopKeyPackage (*mark, D, cp->velocityClass);
            // Cleared before the package is deleted, because its destructor would otherwise delete
            // the mark too.
            p->stopMark = nullptr;
            delete p;
            delete mark;
        }
    }

    delete &e;
}

//==============================================================================
void PolyNoteEngine::stopSounding (EngineTime D, std::int32_t s, bool releasedOnly)
{
    for (auto& p : soundingPackages)
    {
        if (releasedOnly && p.hasHeldKey())
            continue;

        if (auto* mark = p.stopMark)
        {
            stopKeyPackage (*mark, D, s);
            p.stopMark = nullptr;
            delete mark;
        }
        delete &p;
    }

    // Orphans have no held keys to check, so they stop even when releasedOnly is set.
    while (! orphanStopMarks.isEmpty())
    {
        auto* mark = orphanStopMarks.getNext()->object();
        mark->DlistNode<StopMark, 0>::unlink();
        stopKeyPackage (*mark, D, s);
        delete mark;
    }
}

void PolyNoteEngine::allOff (EngineTime t)
{
    // A re-opened package has left the sounding list, so stopSounding would miss it and its mark
    // is stopped here.
    if (auto* p = collecting.get())
    {
        if (auto* mark = p->stopMark)
        {
            stopKeyPackage (*mark, t, stopKindAllOff);
            p->stopMark = nullptr;
            delete mark;
        }
        delete p;
    }
    collecting.reset();

    stopSounding (t, stopKindAllOff, false);

    while (! delayedEvents.isEmpty())
        delete delayedEvents.getNext()->object();
}

void PolyNoteEngine::dropEverything() noexcept
{
    while (! soundingPackages.isEmpty())
        delete soundingPackages.getNext()->object(); // its stop mark unstopped

    while (! orphanStopMarks.isEmpty())
        delete orphanStopMarks.getNext()->object();

    while (! delayedEvents.isEmpty())
        delete delayedEvents.getNext()->object();

    // A scheduled collecting package was deleted with the events, which cleared this weak pointer;
    // only one taken off the list is left to delete.
    if (auto* p = collecting.get())
        delete p;
    collecting.reset();
}

void PolyNoteEngine::prepareToPlay (double)
{
    dropEverything();
    lastCloseTime = 0;
    processedTime = 0;
}

//==============================================================================
AppointedStop* PolyNoteEngine::playOnString (int string, int fret, EngineTime t)
{
    // No list here keeps the returned record; the caller holds it and passes it to stopOnString.
    ParamPackage::Ptr cp (currentParamPackage());
    const bool drop = cp->has (PackageSwitch::dropTuning);
    const int note = GuitarNeckInfo::noteAt (string, fret, drop);
    const auto code = cp->has (PackageSwitch::unisonBend) ? playCodeUnisonBend : playCodeNormal;
    return playAppointedString (string, fret, note, t, code);
}

void PolyNoteEngine::stopOnString (AppointedStop* record, EngineTime t)
{
    if (record != nullptr)
        stopAppointedString (*record, t);
}
