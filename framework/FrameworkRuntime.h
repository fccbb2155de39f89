#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace juce
{
class MessageManager;
}

/** Start-up and shut-down of the GUI framework layer, on stock JUCE.

    The message manager is held in one instance slot of this module that tolerates racing
    threads (null, "creating", "deleting" or the live manager; waiters sleep 1 ms between looks),
    and the start and end of the GUI layer are announced on standard error: "message thread
    create good", "message thread delete good", "shutdown GUI begin" and "shutdown GUI end".

    Who owns the manager: when JUCE's own initialiser already made one (every plug-in wrapper
    starts JUCE before it builds the plug-in), the slot adopts it: no "create good" or "delete
    good" line, it is never deleted here, and JUCE's own deleted-at-shutdown objects are left
    to JUCE. Only a manager this layer created itself (tests, tools) is announced here; it is
    made through JUCE's own counted initialiser (juce::ScopedJuceInitialiser_GUI), so exactly one
    party shuts JUCE down: the last initialiser to go, whether this layer's, an application's
    main or a test's. JUCE's deleted-at-shutdown objects are only ever deleted by that shutdown.
    JUCE's registry of those objects is made while this module loads, so it outlives every
    static made later (an initialiser or a plug-in kept in a function-local static).

    Users: the first GuiUser alive initialises the layer, the last one shuts it down. Every
    processor built on the plug-in base holds one (AudioPlugin), so every plug-in writes
    "shutdown GUI begin" / "shutdown GUI end" when its last instance goes. None of this is for
    the audio thread.
*/
class FrameworkRuntime
{
public:
    /** The message manager: adopted when JUCE already has one, else created (one "message
        thread create good" line per creation); waits while another thread creates or deletes it. */
    static juce::MessageManager* getMessageManager();

    /** Empties the slot: gives up this layer's count on JUCE for a manager created here (JUCE
        shuts down unless another initialiser still holds it; "message thread delete good" when
        the manager is gone), lets an adopted one go untouched; waits while another thread
        creates or deletes it. Does nothing when the slot is empty. */
    static void deleteMessageManager();

    /** True when the slot holds a manager this layer created (not one it adopted from JUCE's
        own initialiser). */
    static bool ownsMessageManager() noexcept;

    /** The slot's current value without waiting or creating: null when empty or in transition. */
    static juce::MessageManager* getMessageManagerWithoutCreating() noexcept;

    /** Makes sure the deleted-at-shutdown registry exists, then the message manager. */
    static void initialiseGui();

    /** "shutdown GUI begin", deletes this layer's deleted-at-shutdown objects, empties the slot
        (deleteMessageManager: JUCE's own objects go with JUCE's shutdown), "shutdown GUI end". */
    static void shutdownGui();

    /** One user of the GUI layer: the first one alive initialises it, the last one shuts it down. */
    class GuiUser
    {
    public:
        GuiUser();
        ~GuiUser();
        GuiUser (const GuiUser&) = delete;
        GuiUser& operator= (const GuiUser&) = delete;
    };

    /** The process-wide random generator (one per module, seeded randomly at load). Like stock
        JUCE's system random, it is shared without a lock: give each plug-in instance and each
        audio thread its own juce::Random instead. */
    static juce::Random& getSystemRandom();
};

/** An object that shutdownGui() deletes if it still exists then (JUCE's DeletedAtShutdown rule,
    on a registry of our own kept in the shutdown chain at priority 100). Construction registers,
    destruction deregisters. */
class FrameworkDeletedAtShutdown
{
public:
    FrameworkDeletedAtShutdown();
    virtual ~FrameworkDeletedAtShutdown();

    FrameworkDeletedAtShutdown (const FrameworkDeletedAtShutdown&) = delete;
    FrameworkDeletedAtShutdown& operator= (const FrameworkDeletedAtShutdown&) = delete;

    /** Deletes every registered object, the last registered first; an object deleted by another
        one's destructor meanwhile is skipped. Then empties the registry. */
    static void deleteAll();

    /** Number of registered objects. */
    static int getNumRegistered();

    /** Makes sure the registry exists. */
    static void ensureRegistry();
};
