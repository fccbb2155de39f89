#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace juce
{
class MessageManager;
}

/** Start-up and shut-down of the GUI framework layer, on stock JUCE.

    The message manager is created and deleted through one instance slot of this module that
    tolerates racing threads (null, "creating", "deleting" or the live manager; waiters sleep 1 ms
    between looks), and the start and end of the GUI layer are announced on standard error:
    "message thread create good", "message thread delete good", "shutdown GUI begin" and
    "shutdown GUI end". It is meant for the deliverables' own start-up code: the first user of
    the GUI layer calls initialiseGui() and the last one shutdownGui() (GuiUser counts them).
    JUCE's stock plug-in wrappers already start the message manager through their own
    initialiser, so a deliverable that attaches this layer must hold its GuiUser for no longer
    than the wrapper keeps JUCE initialised. None of this is for the audio thread.
*/
class FrameworkRuntime
{
public:
    /** The message manager, created when the slot is empty (one "message thread create good"
        line per creation); waits while another thread creates or deletes it. */
    static juce::MessageManager* getMessageManager();

    /** Deletes the message manager if the slot holds one ("message thread delete good"); waits
        while another thread creates or deletes it. Does nothing when there is none. */
    static void deleteMessageManager();

    /** The slot's current value without waiting or creating: null when empty or in transition. */
    static juce::MessageManager* getMessageManagerWithoutCreating() noexcept;

    /** Makes sure the deleted-at-shutdown registry exists, then the message manager. */
    static void initialiseGui();

    /** "shutdown GUI begin", deletes every deleted-at-shutdown object (ours, then JUCE's), deletes
        the message manager, "shutdown GUI end". */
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
