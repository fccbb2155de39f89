/*
 * Runs a chain of effects over stereo audio while other threads rearrange it. Edits rewrite an
 * array of pointers under a spin lock and raise a change counter; a later block that gets the lock
 * copies the array, marks its effects as claimed and relinks the running list from the copy. The
 * block passes through that list in scratch buffers and is blended with its input by a smoothed
 * bypass level. Two marks on an effect, in the chain and claimed by audio, decide about its
 * buffers: releaseResources is called only when both are clear. Effects are registered first, then
 * prepared, before blocks run.
 */
#include "RackEffectSystem.h"

#include "AudioPlugin.h"

#include <algorithm>
#include <cstring>

namespace EffectRack
{
namespace
{
// Adds 3 and clears the two low bits: 13 gives 16, 16 stays 16, 17 gives 20. Expects n to be zero
// or more; scratchBytesForBlock clamps its argument first, and process returns early for lengths
// below 1.
constexpr int paddedLength (int n) noexcept { return (n + 3) & ~3; }

/** Copies n floats and zeroes the padding up to the next multiple of 4. */
void copyPadded (float* dst, const float* src, int n, int padded) noexcept
{
    std::memcpy (dst, src, sizeof (float) * (size_t) n);
    for (int i = n; i < padded; ++i)
        dst[i] = 0.0f;
}
} // namespace

RackEffectSystem::RackEffectSystem (AudioPlugin* ownerPlugin) : owner (ownerPlugin)
{
}

RackEffectSystem::~RackEffectSystem()
{
    chainLock.acquire();

    // Done while the effects still exist. The cast drops the fraction, so 12.9 seconds are added
    // as 12.
    if (auto* collector = EffectInfoCounter::get())
        for (auto& effect : registered)
            collector->addSeconds (effect->getTypeID(), (long long) effect->getSecondsProcessed());

    // The list links the effects themselves as nodes, so it is emptied before the references are
    // dropped below; otherwise its head would point into destroyed objects.
    while (runningList.isLinked())
        runningList.getNext()->unlink();

    pendingCount = 0;
    while (! registered.empty())
        registered.pop_back();   // last to first

    chainLock.release();
}

//==============================================================================
void RackEffectSystem::addEffect (RackEffect* effect)
{
    jassert (effect != nullptr);
    // The size before the append is the index: 0 for the first effect, 1 for the second. Changing
    // the order of the addEffect calls therefore changes which effect a stored index names.
    effect->indexInSystem = (int) registered.size();
    registered.emplace_back (effect);
    effect->handleInit();
}

RackEffect* RackEffectSystem::getRegistered (int indexInSystem) const noexcept
{
    // Null for an index out of range; replaceChain relies on this to skip unknown indices.
    return indexInSystem >= 0 && indexInSystem < (int) registered.size() ? registered[(size_t) indexInSystem].get() : nullptr;
}

void RackEffectSystem::prepareEffects (double rate)
{
    const ScopedLock sl (*this);
    sampleRate = rate;

    for (auto& effect : registered)
    {
        // An effect already removed from the chain may still be in the running list until the next
        // takeover, so a claimed one is prepared as well: the next block could run it at the new
        // rate.
        if (effect->inChain.load() != 0 || effect->claimedByAudio.load (std::memory_order_acquire))
            effect->prepareToRun (rate);
        else if (effect->getPreparedRate() != 0.0)
            effect->releaseResources();
        effect->setSampleRate (rate);
    }

    // Starting from 0 makes the first output samples nearly all dry input; the wet part then fades
    // in.
    bypassTarget = bypassLevel = previousBypassLevel = 0.0f;
    // Clears both channels in one go, 2 * 16 = 32 floats each, so that no audio from before the
    // prepare comes out of the delay.
    std::fill (&collected[0][0], &collected[0][0] + 2 * chunkFrames, 0.0f);
    std::fill (&delayed[0][0], &delayed[0][0] + 2 * chunkFrames, 0.0f);
    collectedFrames = 0;
}

int RackEffectSystem::releaseUnusedEffects()
{
    const ScopedLock sl (*this);
    int released = 0;
    for (auto& effect : registered)
    {
        // A prepared rate other than 0 marks an effect that holds buffers. The acquire load pairs
        // with the release store in takeOver, so the audio thread's last writes to the effect are
        // visible before it is released. The lock keeps an edit from inserting it, or a block from
        // claiming it, in the meantime.
        if (effect->getPreparedRate() != 0.0 && effect->inChain.load() == 0
            && ! effect->claimedByAudio.load (std::memory_order_acquire))
        {
            effect->releaseResources();
            ++released;
        }
    }
    return released;
}

void RackEffectSystem::readyToJoin (RackEffect& effect)
{
    // Called under the lock. An effect the audio thread still runs was prepared at this rate
    // (prepareEffects prepares those too), so this never touches a running effect.
    if (sampleRate > 0.0 && effect.getPreparedRate() != sampleRate)
    {
        // An effect whose rate already matches is left alone, for example one removed and inserted
        // again before its buffers were released; the reset request of the edit clears its old
        // sound. Before the first prepareEffects the rate is 0 and nothing is prepared here:
        // prepareEffects does it later for effects in the chain.
        jassert (! effect.claimedByAudio.load());
        effect.prepareToRun (sampleRate);
    }
}

size_t RackEffectSystem::scratchBytesForBlock (int maxBlockFrames, int alignment) noexcept
{
    const auto a = (size_t) std::max (alignment, 1);
    const auto bytes = (size_t) paddedLength (std::max (maxBlockFrames, 0)) * sizeof (float);
    // Rounds one buffer up to the alignment, then counts four of them. For 17 frames and alignment
    // 32: 20 padded floats are 80 bytes, rounded up to 96, so 384 bytes in total. The division
    // also works for alignments that are not powers of two.
    return 4 * ((bytes + a - 1) / a * a);
}

//==============================================================================
RackEffect* RackEffectSystem::insertInstance (int typeID, int position)
{
    // The editing methods take this lock before the chain lock; the reverse order in a new method
    // could deadlock. It is recursive, so a host callback that edits the chain again on the same
    // thread does not block itself.
    const std::lock_guard<std::recursive_mutex> edit (editLock);
    RackEffect* chosen = nullptr;
    {
        const ScopedLock sl (*this);

        if (pendingCount >= maxChainLength)
            return nullptr;

        for (auto& effect : registered)
        {
            // Takes the first free instance in registration order. With two instances of a type
            // registered and both in the chain, a third insert returns null.
            if (effect->getTypeID() == typeID && effect->inChain.load() == 0)
            {
                chosen = effect.get();
                break;
            }
        }

        if (chosen == nullptr)
            return nullptr;

        // Preparing may be slow, but it has to finish before the lock is released: after that a
        // block may take the effect over and run it.
        readyToJoin (*chosen);
        chosen->inChain.exchange (1);
        chosen->resetRequests.fetch_add (1);

        // Positions out of range go to the nearest end: with 3 entries, 99 becomes 3 (append) and
        // -1 becomes 0. The loop runs from the back so that no entry is overwritten before it is
        // moved.
        const int at = std::clamp (position, 0, pendingCount);
        for (int i = pendingCount; i > at; --i)
            pending[(size_t) i] = pending[(size_t) (i - 1)];
        pending[(size_t) at] = chosen;
        ++pendingCount;
        ++pendingChanges;
        editCount.fetch_add (1);
    }

    // Outside the spin lock: the host hears of the switch (see the class comment).
    chosen->updateOnOffSwitch (true);
    return chosen;
}

bool RackEffectSystem::removeEffect (int index, const RackEffect* expected)
{
    const std::lock_guard<std::recursive_mutex> edit (editLock);
    RackEffect* effect = nullptr;
    {
        const ScopedLock sl (*this);

        if (index < 0 || index >= pendingCount)
            return false;

        effect = pending[(size_t) index];
        if (expected != nullptr && effect != expected)
            return false;

        // Only the chain mark is cleared. The audio thread may run the effect until its next
        // takeover, and the claim mark keeps the buffers alive until then.
        effect->inChain.exchange (0);
        effect->resetRequests.fetch_add (1);

        for (int i = index; i < pendingCount - 1; ++i)
            pending[(size_t) i] = pending[(size_t) (i + 1)];
        // Clears the slot that the shift left as a duplicate: [A, B, C] without index 1 becomes
        // [A, C, null].
        pending[(size_t) --pendingCount] = nullptr;
        ++pendingChanges;
        editCount.fetch_add (1);
    }

    // Outside the spin lock; the edit lock keeps other editors from taking the effect back
    // into the chain before it is at its defaults.
    effect->resetToFactorySetting();
    return true;
}

bool RackEffectSystem::moveEffect (int from, int to, const RackEffect* expected)
{
    const std::lock_guard<std::recursive_mutex> edit (editLock);
    const ScopedLock sl (*this);

    // Must come before the clamps: with an empty list their upper bound would be -1, below the
    // lower bound, which std::clamp does not allow.
    if (pendingCount == 0)
        return false;

    from = std::clamp (from, 0, pendingCount - 1);
    to = std::clamp (to, 0, pendingCount - 1);
    if (from == to)
        return false;

    auto* moved = pending[(size_t) from];
    if (expected != nullptr && moved != expected)
        return false;

    moved->resetRequests.fetch_add (1);

    // Closes the gap at `from` and opens one at `to`. Moving 0 to 2 in [A, B, C, D] shifts B and C
    // forward and gives [B, C, A, D].
    if (from < to)
        for (int i = from; i < to; ++i)
            pending[(size_t) i] = pending[(size_t) (i + 1)];
    else
        for (int i = from; i > to; --i)
            pending[(size_t) i] = pending[(size_t) (i - 1)];

    pending[(size_t) to] = moved;
    ++pendingChanges;
    editCount.fetch_add (1);
    return true;
}

void RackEffectSystem::replaceChain (const std::vector<int>& indicesInSystem)
{
    const std::lock_guard<std::recursive_mutex> edit (editLock);
    // Filled under the spin lock and worked through after it is released. Fixed arrays suffice,
    // since neither the old nor the new chain exceeds maxChainLength.
    std::array<RackEffect*, maxChainLength> leaving {}, joining {};
    int numLeaving = 0, numJoining = 0;
    {
        const ScopedLock sl (*this);

        for (int i = 0; i < pendingCount; ++i)
        {
            auto* effect = pending[(size_t) i];
            // Cleared for the whole old chain first, so that effects which stay can join again
            // below; from then on the mark means "already in the new list". With five effects
            // registered, {2, 2, 99} leaves just effect 2.
            effect->inChain.exchange (0);

            const bool stays = std::find (indicesInSystem.begin(), indicesInSystem.end(), effect->indexInSystem) != indicesInSystem.end();
            if (! stays)
                leaving[(size_t) numLeaving++] = effect;
            pending[(size_t) i] = nullptr;
        }

        pendingCount = 0;

        for (int index : indicesInSystem)
        {
            if (pendingCount >= maxChainLength)
                break;

            auto* effect = getRegistered (index);

            // An effect is in the list at most once: a repeated index would link one node twice.
            if (effect == nullptr || effect->inChain.load() != 0)
                continue;

            readyToJoin (*effect);
            pending[(size_t) pendingCount++] = effect;
            joining[(size_t) numJoining++] = effect;
            effect->inChain.exchange (1);
            effect->resetRequests.fetch_add (1);
        }

        ++pendingChanges;
        editCount.fetch_add (1);
    }

    // The parameter writes tell the host: outside the spin lock (see the class comment).
    for (int i = 0; i < numLeaving; ++i)
        leaving[(size_t) i]->resetToFactorySetting();
    for (int i = 0; i < numJoining; ++i)
        joining[(size_t) i]->updateOnOffSwitch (false);
}

std::vector<int> RackEffectSystem::getChainIndices()
{
    // Works on a copy, so the vector allocates its memory after the spin lock has been released.
    const auto snapshot = readChain();
    std::vector<int> indices;
    indices.reserve ((size_t) snapshot.count);
    for (int i = 0; i < snapshot.count; ++i)
        indices.push_back (snapshot.entries[(size_t) i]->indexInSystem);
    return indices;
}

RackEffectSystem::ChainSnapshot RackEffectSystem::readChain()
{
    const ScopedLock sl (*this);
    ChainSnapshot snapshot;
    snapshot.count = pendingCount;
    // Entries past the count stay null. The pointers hold no reference of their own; they are
    // valid as long as the rack keeps its registered effects.
    std::copy (pending.begin(), pending.begin() + pendingCount, snapshot.entries.begin());
    return snapshot;
}

//==============================================================================
void RackEffectSystem::takeOver (const std::array<RackEffect*, maxChainLength>& entries, int count) noexcept
{
    // Effects that join the running list start their crossfade from silence with fresh state.
    // Their switch was written by the edit under the lock; the host hears it again after the
    // block (deliverHostAnnouncements).
    for (int i = 0; i < count; ++i)
    {
        // This test has to run before the relinking below, while being linked still means that the
        // effect was in the previous chain.
        auto* effect = entries[(size_t) i];
        if (! effect->isLinked())
        {
            effect->hostAnnouncementDue.store (true);
            // Set after the effect's own flag, so that deliverHostAnnouncements, on seeing this
            // one, also finds the effect.
            announcementsDue.store (true);
            effect->clearSwitchFade();
            effect->reset();
        }
    }

    // Moves the whole running list aside; appending then pulls back what the new chain uses. From
    // [A, B, C] to [C, D, A], D starts fresh, C, D and A are appended in that order, and B stays
    // behind in `leaving`.
    DlistNode<RackEffect, 0> leaving { false };
    while (runningList.isLinked())
        leaving.append (*runningList.getNext());

    for (int i = 0; i < count; ++i)
    {
        auto* effect = entries[(size_t) i];
        const int requests = effect->resetRequests.load();
        // Edits only raise the request counter, and the reset itself runs here, between blocks of
        // the effect. Several requests collapse into one reset: with 5 requested and 3 done, it
        // resets once and notes 5.
        if (requests != effect->resetsDone)
        {
            effect->reset();
            effect->resetsDone = requests;
        }
        runningList.append (*effect);
    }

    // Effects left in `leaving` dropped out of the chain. The edit that removed them already
    // set their parameters back to the defaults under the lock; doing it again here would call
    // host listeners from the audio thread and could undo a re-add made meanwhile.
    while (leaving.isLinked())
    {
        auto* effect = leaving.getNext()->object();
        // Unlinked before the claim is cleared, because another thread may release the buffers as
        // soon as the mark is gone.
        effect->unlink();
        effect->claimedByAudio.store (false, std::memory_order_release);   // releaseUnusedEffects may free it now
    }

    if (owner != nullptr && owner->getNumSectionCounters() > 2)
        owner->sectionCounter (2)->fetch_add (1);

    takeovers.fetch_add (1, std::memory_order_relaxed);
}

void RackEffectSystem::process (float* left, float* right, float* auxLeft, float* auxRight, int numSamples,
                                AlignedScratchArena& scratch, bool bypassAll, const PlayPosition& position)
{
    if (numSamples <= 0)
        return;

    if (! anyBlockLength)
    {
        processChunk (left, right, auxLeft, auxRight, numSamples, scratch, bypassAll, position);
        return;
    }

    // Each frame goes into the chunk being collected and takes the frame of the last finished
    // chunk from the same slot: the output is one chunk late, whatever the block length.
    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before the outputs are written, as the block is processed in place.
        // Frame 0 goes into slot 0 and comes out at frame 16. With calls of 10 frames, the first
        // only collects; the second completes a chunk at its sixth frame and leaves 4 for the
        // next.
        const float inLeft = left[i], inRight = right[i];
        left[i] = delayed[0][collectedFrames];
        right[i] = delayed[1][collectedFrames];
        collected[0][collectedFrames] = inLeft;
        collected[1][collectedFrames] = inRight;

        if (++collectedFrames == chunkFrames)
        {
            collectedFrames = 0;
            std::copy (collected[0], collected[0] + chunkFrames, delayed[0]);
            std::copy (collected[1], collected[1] + chunkFrames, delayed[1]);
            processChunk (delayed[0], delayed[1], nullptr, nullptr, chunkFrames, scratch, bypassAll, position);
        }
    }
}

void RackEffectSystem::processChunk (float* left, float* right, float* auxLeft, float* auxRight, int numSamples,
                                     AlignedScratchArena& scratch, bool bypassAll, const PlayPosition& position)
{

    // A bad sample from the caller would reach the output through the dry sides of the
    // crossfades even with every effect guarding its own input.
    float* const io[2] { left, right };
    clearBadSamples (io, numSamples);

    // Tried once, so an editor holding the lock never makes the block wait. A missed change is not
    // lost: pendingChanges stays above zero and a later block picks it up.
    if (chainLock.tryAcquire())
    {
        if (pendingChanges == 0)
        {
            chainLock.release();
        }
        else
        {
            // One step per takeover, although the copy already holds the latest list. After three
            // edits the next three takeovers link the same chain; the last two find the effects
            // linked and their resets done, so they disturb no sound.
            --pendingChanges;
            std::array<RackEffect*, maxChainLength> copy;
            const int count = pendingCount;
            std::copy (pending.begin(), pending.begin() + count, copy.begin());
            // Marked under the lock: from here on no edit may release these effects.
            for (int i = 0; i < count; ++i)
                copy[(size_t) i]->claimedByAudio.store (true, std::memory_order_relaxed);
            chainLock.release();
            takeOver (copy, count);
        }
    }
    else
    {
        busyBlocks.fetch_add (1, std::memory_order_relaxed);
    }

    transport.follow (position);
    // Falls back to the plug-in's rate until prepareEffects has set one, and to 0 without an
    // owner.
    const auto& blockPosition = transport.current (sampleRate > 0.0 ? sampleRate : (owner != nullptr ? owner->sampleRate.load() : 0.0));

    const int padded = paddedLength (numSamples);
    float* workLeft = scratch.takeFloats (padded);
    float* workRight = scratch.takeFloats (padded);

    if (workLeft == nullptr || workRight == nullptr)
    {
        // An arena too small for the block: pass the input through rather than write past it.
        if (workRight != nullptr) scratch.giveBackFloats (padded);
        if (workLeft != nullptr) scratch.giveBackFloats (padded);
        // The transport still moves on, so that later blocks keep their place in the song.
        transport.advance (numSamples);
        return;
    }

    copyPadded (workLeft, left, numSamples, padded);
    copyPadded (workRight, right, numSamples, padded);

    if (stateLoading.load() != 0)
    {
        std::fill (workLeft, workLeft + padded, 0.0f);
        std::fill (workRight, workRight + padded, 0.0f);
    }
    else
    {
        // Runs under global bypass too, so the effects' state stays current and the fade back in
        // meets a running signal.
        runEffects (workLeft, workRight, auxLeft, auxRight, numSamples, padded, scratch, blockPosition);
    }

    const float target = bypassAll ? 0.0f : 1.0f;
    bypassTarget = target;
    float b = previousBypassLevel;
    for (int i = 0; i < numSamples; ++i)
    {
        // One-pole smoothing that moves 0.1 % of the remaining way per sample. From 0 towards 1 it
        // reaches about 0.016 after 16 samples and 0.63 after 1000. The level is carried between
        // blocks, so the fade has no step at block borders.
        b = b * 0.999f + target * 0.001f;
        left[i] = left[i] * (1.0f - b) + b * workLeft[i];
        right[i] = workRight[i] * b + (1.0f - b) * right[i];
    }
    previousBypassLevel = bypassLevel = b;

    // Whatever an effect let through, the caller gets finite samples.
    clearBadSamples (io, numSamples);

    scratch.giveBackFloats (padded);
    scratch.giveBackFloats (padded);
    transport.advance (numSamples);
}

void RackEffectSystem::runEffects (float* workLeft, float* workRight, float* auxLeft, float* auxRight, int numSamples,
                                   int padded, AlignedScratchArena& scratch, const PlayPosition& position)
{
    float* channels[4] { workLeft, workRight, auxLeft, auxRight };

    // The effects run in series: each works in place on what the one before left in the work pair.
    for (auto& effect : runningList)
    {
        if (! effect.hasOnOffSwitch())
        {
            effect.process (channels, numSamples, scratch, position);
        }
        else
        {
            // Read once per block; a switch flipped in the middle takes effect from the next one.
            const float t = effect.isSwitchOn() ? 1.0f : 0.0f;
            float* dryLeft = scratch.takeFloats (padded);
            float* dryRight = scratch.takeFloats (padded);

            if (dryLeft == nullptr || dryRight == nullptr)
            {
                if (dryRight != nullptr) scratch.giveBackFloats (padded);
                if (dryLeft != nullptr) scratch.giveBackFloats (padded);
                // Without room for the dry copy the effect is skipped for this block: the signal
                // passes it unchanged, and neither its fade level nor its processed time moves.
                continue;
            }

            std::memcpy (dryLeft, workLeft, sizeof (float) * (size_t) padded);
            std::memcpy (dryRight, workRight, sizeof (float) * (size_t) padded);

            // Called with the switch off as well; the blend below fades its output out, and its
            // state keeps running for when it is switched on again.
            effect.process (channels, numSamples, scratch, position);

            effect.switchTarget = t;
            float s = effect.previousSwitchLevel;
            for (int i = 0; i < numSamples; ++i)
            {
                s = s * 0.999f + t * 0.001f;
                workLeft[i] = dryLeft[i] * (1.0f - s) + s * workLeft[i];
                workRight[i] = workRight[i] * s + (1.0f - s) * dryRight[i];
            }
            effect.switchLevel = effect.previousSwitchLevel = s;

            scratch.giveBackFloats (padded);
            scratch.giveBackFloats (padded);
        }

        const double rate = effect.getSampleRate();
        // The guard avoids a division by zero before a rate is set. 16 frames at 48000 Hz add
        // about 0.00033 seconds; the destructor reads the sum.
        if (rate > 0.0)
            effect.secondsProcessed += (double) numSamples / rate;
    }
}

//==============================================================================
void RackEffectSystem::deliverHostAnnouncements()
{
    // Cleared before the effects are visited: an effect marked during the loop raises the flag
    // again, so a later call still reports it.
    if (owner == nullptr || ! announcementsDue.exchange (false))
        return;

    const auto& hostParams = owner->getParameters();

    for (auto& effect : registered)
    {
        // The exchange comes first, so the mark is used up even for an effect with no switch or no
        // host.
        if (! effect->hostAnnouncementDue.exchange (false) || ! effect->hasOnOffSwitch() || effect->getParamHost() == nullptr)
            continue;

        const auto& record = effect->param (0);
        if (record.hostIndex >= 0 && record.hostIndex < hostParams.size())
            hostParams[record.hostIndex]->sendValueChangedMessageToListeners (record.value.load());
    }
}

int RackEffectSystem::copyRunningList (std::array<RackEffect*, maxChainLength>& out) const noexcept
{
    int count = 0;
    // The list is circular with runningList as its head, so reaching the head again ends the walk;
    // the count limit keeps the writes inside the array.
    for (auto* node = runningList.getNext(); node != &runningList && count < maxChainLength; node = node->getNext())
        out[(size_t) count++] = node->object();
    return count;
}
} // namespace EffectRack
