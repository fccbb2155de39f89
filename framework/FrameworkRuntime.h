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
    to JUCE. Only a manager this layer created itself (the standalone application, tests) is
    announced and deleted here, with JUCE's deleted-at-shutdown objects.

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

    /** Empties the slot: deletes a manager created here ("message thread delete good"), lets
        an adopted one go untouched; waits while another thread creates or deletes it. Does
        nothing when the slot is empty. */
    static void deleteMessageManager();

    /** True when the slot holds a manager this layer created (not one it adopted from JUCE's
        own initialiser). */
    static bool ownsMessageManager() noexcept;

    /** The slot's current value without waiting or creating: null when empty or in transition. */
    static juce::MessageManager* getMessageManagerWithoutCreating() noexcept;

    /** Makes sure the deleted-at-shutdown registry exists, then the message manager. */
    static void initialiseGui();

    /** "shutdown GUI begin", deletes every deleted-at-shutdown object (ours, then JUCE's when the
        manager is ours), empties the slot (deleteMessageManager), "shutdown GUI end". */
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
