#pragma once

#include "BlockLock.h"
#include "BlockTransport.h"
#include "RackEffect.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class AudioPlugin;

namespace EffectRack
{
/** The rack: owns every effect instance of the plug-in, keeps the chain the user edits (the
    pending list) apart from the chain the audio thread runs (the running list), and processes
    the audio through the running chain once per internal block with click-free crossfades for
    every effect's on/off switch and for the global bypass.

    Threads. Edits (insert, remove, move, replace, read) run on the message thread or the
    state-loading thread under the chain's spin lock (21 tries, then a yield per try), which is
    held only for the pointer moves: the parameter writes an edit makes (switching a joining
    effect on, a leaving one back to its defaults) tell the host, and a host may answer from
    inside that callback with a state save, which reads the chain; so they run after the spin
    lock is released. A second lock, a recursive mutex the audio thread never touches, keeps
    whole edits (pointer moves and parameter writes) of two editing threads apart. The audio
    thread's process() tries the lock exactly once; when it is busy the block runs the previous
    chain. The takeover of an edited chain on the audio thread allocates nothing, locks nothing
    and calls no host listener: the parameter writes that the edits need are made by the edits
    themselves under the lock, and the re-announcement of the switches of newly linked effects
    is deferred to deliverHostAnnouncements(), which the plug-in calls at the end of its block
    (the thread JUCE's wrappers take host notifications from alongside the block).

    Registration (addEffect) happens during plug-in construction; the position of an effect in
    registration order is its index in system, the identity saved states use.

    Memory. Only effects in the chain hold their buffers (delay lines, kernels): an edit that
    links an effect prepares it at the current rate on its own thread, under the lock, before the
    audio thread can take it over; an effect that has left the chain is released by
    releaseUnusedEffects once the audio thread has let it go (it marks what it takes over under
    the lock and clears the mark when it unlinks the effect). */
class RackEffectSystem : public juce::ReferenceCountedObject
{
public:
    /** Most effects the chain holds. */
    static constexpr int maxChainLength = 60;

    /** The chain of a plug-in; `owner` is told of rack changes through its section-2 counter. */
    explicit RackEffectSystem (AudioPlugin* owner);

    /** Adds every effect's seconds to the usage counters and releases the effects. */
    ~RackEffectSystem() override;

    //==============================================================================
    // Registration and preparation (construction / prepare; no block runs).

    /** Registers an effect (index in system = number registered before), takes a reference and
        calls its handleInit. Throws std::bad_alloc when the list cannot grow. */
    void addEffect (RackEffect* effect);

    int getNumRegistered() const noexcept { return (int) registered.size(); }
    RackEffect* getRegistered (int indexInSystem) const noexcept;

    /** The plug-in's prepare step for the rack (no block runs): every registered effect gets the
        rate; the effects in the chain (and any the audio thread still runs) are prepared
        (prepareToRun: prepare, a cleared switch crossfade, reset), the others released; the
        bypass crossfade starts at 0. Effects that enter the chain later are prepared at this rate
        by the edit that inserts them. */
    void prepareEffects (double sampleRate);

    /** The rate of the last prepareEffects (0 before the first). */
    double getPreparedRate() const noexcept { return sampleRate; }

    /** Releases the buffers of every effect that is out of the chain and no longer run by the
        audio thread (see RackEffect::release). Message thread (the plug-ins' timer calls it);
        never on the audio thread. Returns how many effects were released. */
    int releaseUnusedEffects();

    /** Scratch bytes a block of maxBlockFrames needs from the arena for the chain's own buffers
        (work pair plus one dry pair), with `alignment` rounding; effects add their own. */
    static size_t scratchBytesForBlock (int maxBlockFrames, int alignment) noexcept;

    //==============================================================================
    // Pending-list edits (message thread, state-loading thread). Each returns whether it changed
    // the list.

    /** Inserts the first free instance of typeID at min(position, count), switched on. */
    bool insertEffect (int typeID, int position) { return insertInstance (typeID, position) != nullptr; }

    /** The same, answering the instance inserted (null when nothing was). */
    RackEffect* insertInstance (int typeID, int position);

    /** Removes entry `index`; its parameters go back to their defaults, switch off. With
        `expected` set, only when the entry at `index` is still that effect (an editor acting on
        what it showed: the chain may have changed meanwhile). */
    bool removeEffect (int index, const RackEffect* expected = nullptr);

    /** Moves entry `from` to `to` (both clamped into the list); equal positions change nothing.
        With `expected` set, only when the entry at `from` (as clamped) is still that effect. */
    bool moveEffect (int from, int to, const RackEffect* expected = nullptr);

    /** Replaces the list by effects named by index in system (unknown indices, repeats and entries
        past the 60th are skipped). Effects that leave go back to their defaults. */
    void replaceChain (const std::vector<int>& indicesInSystem);

    /** The pending list as indices in system, in chain order. */
    std::vector<int> getChainIndices();

    /** Counts the effective edits of the pending list (insert, remove, move, replace): one step
        per edit that changed it, none for a refused one. Any thread, without the lock; an editor
        compares it with the count it last saw to find edits made by others. */
    uint32_t getEditCount() const noexcept { return editCount.load(); }

    /** The pending list: count and entries. */
    struct ChainSnapshot
    {
        int count = 0;
        std::array<RackEffect*, maxChainLength> entries {};
    };
    ChainSnapshot readChain();

    /** Holds the chain lock for a scope (the state code saves and loads extra state under it). */
    class ScopedLock
    {
    public:
        explicit ScopedLock (RackEffectSystem& s) noexcept : lock (s.chainLock) { lock.acquire(); }
        ~ScopedLock() { lock.release(); }
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        BlockLock& lock;
    };

    /** Set while a state load of the rack section runs: no effect runs and the wet signal fades
        towards silence. Any thread. */
    void setStateLoading (bool loading) noexcept { stateLoading.store (loading ? 1 : 0); }
    bool isStateLoading() const noexcept { return stateLoading.load() != 0; }

    //==============================================================================
    // Audio thread.

    /** Starts a host block: the position that process() advances per internal block. */
    void beginHostBlock (const PlayPosition& hostPosition) noexcept { transport.beginHostBlock (hostPosition); }

    /** The frames every effect is handed per call: the sampler's internal block. */
    static constexpr int chunkFrames = 16;

    /** Processes a block in place on left/right. aux* are handed on to the effects unused. The
        position is the host block's copy; a position that differs from the last one starts a new
        host block (see BlockTransport). Without setAnyBlockLength, the block is the caller's
        internal block, handed to every effect as it is, and the output is not delayed: the
        instrument hands chunkFrames frames per call. Effects keep state per call (smoothers,
        control-rate LFOs), so other lengths sound slightly different. With setAnyBlockLength the
        frames are collected into whole chunks for any block length, and the output comes
        chunkFrames frames late. */
    void process (float* left, float* right, float* auxLeft, float* auxRight, int numSamples,
                  AlignedScratchArena& scratch, bool bypassAll, const PlayPosition& position);

    /** For callers whose blocks have any length (the effects-only plug-in in a host): every
        effect then runs on whole chunks only, and the output is delayed by getLatencyFrames()
        frames, which the plug-in reports to its host. Call before prepareEffects, not while
        blocks run. */
    void setAnyBlockLength (bool on) noexcept { anyBlockLength = on; }
    bool isAnyBlockLength() const noexcept { return anyBlockLength; }

    /** The delay process() adds: chunkFrames with setAnyBlockLength, else 0. */
    int getLatencyFrames() const noexcept { return anyBlockLength ? chunkFrames : 0; }

    //==============================================================================
    // Host announcements.

    /** Tells the host the current switch value of every effect the audio thread linked since the
        last call (host listeners are called). The plug-ins call it on the audio thread after the
        block, so that the host hears of every change from that one thread; nothing to tell costs
        one atomic exchange. */
    void deliverHostAnnouncements();

    //==============================================================================
    // Observation (tests, meters).

    float getBypassLevel() const noexcept { return bypassLevel; }
    float getBypassTarget() const noexcept { return bypassTarget; }

    /** The running list (audio thread, or while no block runs). Returns the count. */
    int copyRunningList (std::array<RackEffect*, maxChainLength>& out) const noexcept;

    /** Takeovers the audio thread performed; blocks that found the lock busy. */
    int getTakeoverCount() const noexcept { return takeovers.load(); }
    int getBusyBlockCount() const noexcept { return busyBlocks.load(); }

    /** The lock (tests hold it to simulate a busy editor). */
    BlockLock& getLock() noexcept { return chainLock; }

private:
    void processChunk (float* left, float* right, float* auxLeft, float* auxRight, int numSamples,
                       AlignedScratchArena& scratch, bool bypassAll, const PlayPosition& position);
    void takeOver (const std::array<RackEffect*, maxChainLength>& entries, int count) noexcept;
    void readyToJoin (RackEffect& effect);
    void runEffects (float* workLeft, float* workRight, float* auxLeft, float* auxRight, int numSamples,
                     int paddedSamples, AlignedScratchArena& scratch, const PlayPosition& position);

    AudioPlugin* owner;
    std::vector<RackEffect::Ptr> registered;
    DlistNode<RackEffect, 0> runningList { false };
    std::array<RackEffect*, maxChainLength> pending {};
    int pendingCount = 0;
    int pendingChanges = 0;
    BlockLock chainLock;
    std::recursive_mutex editLock;
    std::atomic<uint32_t> editCount { 0 };
    std::atomic<int> stateLoading { 0 };
    float bypassTarget = 0.0f;
    float bypassLevel = 0.0f;
    float previousBypassLevel = 0.0f;
    double sampleRate = 0.0;
    BlockTransport transport;
    std::atomic<int> takeovers { 0 };
    std::atomic<int> busyBlocks { 0 };
    std::atomic<bool> announcementsDue { false };   // some effect's hostAnnouncementDue is set

    // setAnyBlockLength: frames collected for the next chunk, and the last chunk's output going out.
    bool anyBlockLength = false;
    alignas (16) float collected[2][chunkFrames] {};
    alignas (16) float delayed[2][chunkFrames] {};
    int collectedFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (RackEffectSystem)
};
} // namespace EffectRack
