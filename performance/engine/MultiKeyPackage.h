#pragma once

#include "ChordDetection.h"
#include "DelayedEvent.h"
#include "StopMark.h"

#include "../../framework/LinkedWeakPtr.h"

#include <array>
#include <cstdint>

/** Whether a key package holds a non-pitch key (played as a noise) and which. */
struct NonPitchKeysChecker
{
    bool hasNonPitchKey = false;
    std::int32_t nonPitchKey = -1;
};

/** The keys struck together within the chord-detection window.

    While collecting it is the note engine's current package and waits in the delayed-event list
    until the window after its latest key has passed; then it is closed, played and kept in the
    sounding list until its note-off fires or a newer package replaces it. A re-opened package
    collects again and plays all the keys it ever gathered. Pooled (blocks of 256); audio thread
    only. Deleting a package unlinks its keys, deletes its stop mark unstopped, clears every weak
    pointer to it and leaves both lists. */
class MultiKeyPackage : public DelayedEvent,
                        public DlistNode<MultiKeyPackage, 0>,
                        public HumanizationDoubleTimer,
                        public LinkedWeakPtr<MultiKeyPackage>::Master,
                        public ChordKeyArray,
                        public NonPitchKeysChecker,
                        public CreateFromPool<MultiKeyPackage, true, 256>
{
public:
    /** timeStamp of a closed package: it never falls due again. */
    static constexpr EngineTime closedStamp = (EngineTime (1) << 62) - 1;

    /** Most distinct pitch keys a package keeps. */
    static constexpr int maxKeys = 7;

    /** One record per MIDI key, owned by the note engine. */
    struct Key : DlistNode<Key, 0>
    {
        /** Joins `package` with velocity v (at least 1), as its newest key. */
        void joinPackage (MultiKeyPackage& package, int v) noexcept;

        std::uint8_t keyNumber = 0;
        std::uint8_t velocity = 0;                ///< 0 while not held
        LinkedWeakPtr<MultiKeyPackage> package;   ///< the package joined last
    };

    /** Key classes. */
    static bool isPitchKey (int key) noexcept { return key >= 33 && key <= 88; }
    static bool isTechniqueKey (int key) noexcept { return key >= 24 && key <= 29; }

    MultiKeyPackage (ParamPackage* params, EngineTime firstKeyTime) noexcept;
    ~MultiKeyPackage() override;

    /** timeStamp + the window of the package parameters. */
    EngineTime dueTime() const noexcept override;
    MultiKeyPackage* asKeyPackage() noexcept override { return this; }

    std::int16_t keyAt (int index) const noexcept override { return keyStore[(size_t) index]; }
    std::int32_t size() const noexcept override { return keyCount; }

    /** Adds a pitch key to the store: ascending, distinct, the seven lowest kept. */
    void insertKey (int key) noexcept;

    /** Whether the store holds `key`. */
    bool storeContains (int key) const noexcept;

    /** Whether some key is still held in this package. */
    bool hasHeldKey() const noexcept { return ! keyList.isEmpty(); }

    /** Whether the package is in the note engine's sounding list. */
    bool isSounding() const noexcept { return DlistNode<MultiKeyPackage, 0>::isLinked(); }

    /** Whether the package is in the delayed-event list. */
    bool isScheduled() const noexcept { return DelayedEvent::isLinked(); }

    std::int32_t restrikeCount = 0;
    std::int8_t maxVelocity = -1;
    ParamPackage::Ptr params;
    EngineTime timeStamp;
    DlistNode<Key, 0> keyList { false };
    StopMark* stopMark = nullptr;           ///< owned
    const char* chordName = "";
    std::array<std::int16_t, 8> keyStore;
    std::int32_t keyCount = 0;
    const ChordFingering* fingering = nullptr;
};
