#include "FrameworkRuntime.h"

#include "FrameworkTrace.h"
#include "ShutdownChain.h"
#include "Singleton.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace
{
void writeLine (const char* text) noexcept
{
    pellum::FrameworkTrace::line (text);
}

void sleepOneMillisecond() noexcept
{
    const timespec oneMillisecond { 0, 1000000 };
    nanosleep (&oneMillisecond, nullptr);
}

// The message-manager slot: null, one of the two markers, or the live manager.
char creatingMarkerByte;
char deletingMarkerByte;
void* const creatingMarker = &creatingMarkerByte;
void* const deletingMarker = &deletingMarkerByte;

std::atomic<void*>& messageManagerSlot() noexcept
{
    static std::atomic<void*> slot { nullptr };
    return slot;
}

bool isMarker (void* value) noexcept { return value == creatingMarker || value == deletingMarker; }

// Whether the live manager in the slot was adopted (JUCE's own initialiser, such as a plug-in
// wrapper's, made it) rather than created here. Written only by the thread that holds the
// creating marker, read by the one that holds the deleting marker.
std::atomic<bool> slotHoldsAdoptedManager { false };

// The manager this layer creates is made through JUCE's own counted initialiser, so JUCE keeps
// one count of everyone who started it (this layer, an application's main, a test's initialiser)
// and only the last of them shuts JUCE down: its deleted-at-shutdown objects and the manager go
// exactly once. Held only while the slot holds a manager created here.
juce::ScopedJuceInitialiser_GUI* ownInitialiser = nullptr;

// JUCE keeps its deleted-at-shutdown registry in a function-local static made on first use and
// destroyed at exit in reverse order of construction. Made first during a static of a later
// object (a timer started by a plug-in held in a static), it would be destroyed before an
// initialiser kept in an earlier static shuts JUCE down and frees the registry's storage a second
// time at exit. Made while this module loads, it outlives every static made afterwards.
struct RegistryProbe final : juce::DeletedAtShutdown
{
};
[[maybe_unused]] const bool juceRegistryMadeAtLoad = (delete new RegistryProbe(), true);

// The deleted-at-shutdown registry and its lock.
using Registry = juce::Array<FrameworkDeletedAtShutdown*, juce::DummyCriticalSection, 0>;

Registry& registry() { return Singleton<Registry, true, 100>::getInstance(); }

juce::SpinLock& registryLock() noexcept
{
    static juce::SpinLock lock;
    return lock;
}

// Users of the GUI layer.
std::mutex guiUsersMutex;
int guiUsers = 0;

/** The process-wide generator: seed 1, then seeded randomly. */
struct SystemRandom
{
    SystemRandom() : random (1) { random.setSeedRandomly(); }
    juce::Random random;
};

// Created while the module loads (when this file is part of it).
[[maybe_unused]] const bool systemRandomCreatedAtLoad = (FrameworkRuntime::getSystemRandom(), true);
} // namespace

juce::MessageManager* FrameworkRuntime::getMessageManager()
{
    auto& slot = messageManagerSlot();

    for (;; sleepOneMillisecond())
    {
        void* expected = nullptr;
        void* result = nullptr;

        if (slot.compare_exchange_strong (expected, creatingMarker))
        {
            // A manager that JUCE's own initialiser made (a plug-in wrapper's) is adopted: used,
            // never announced as ours and never deleted here. Otherwise it is created here.
            juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
            const bool adopted = manager != nullptr;
            if (! adopted)
            {
                ownInitialiser = new juce::ScopedJuceInitialiser_GUI();
                manager = juce::MessageManager::getInstance();
                writeLine ("message thread create good");
            }
            slotHoldsAdoptedManager.store (adopted);
            void* marker = creatingMarker;
            slot.compare_exchange_strong (marker, manager);
            result = manager;
        }
        else
        {
            result = expected;

            // An adopted manager that JUCE has deleted since is no longer this slot's.
            if (! isMarker (result) && slotHoldsAdoptedManager.load()
                && juce::MessageManager::getInstanceWithoutCreating() != result)
            {
                slot.compare_exchange_strong (expected, nullptr);
                continue;
            }
        }

        if (! isMarker (result))
            return static_cast<juce::MessageManager*> (result);
    }
}

void FrameworkRuntime::deleteMessageManager()
{
    auto& slot = messageManagerSlot();

    for (;;)
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);
        void* current = slot.load();

        if (isMarker (current))
        {
            sleepOneMillisecond();
            continue;
        }

        if (current == nullptr)
            return;

        if (! slot.compare_exchange_strong (current, deletingMarker))
            continue;

        // An adopted manager is only let go: whoever made it deletes it. Ours goes with our
        // count on JUCE's initialiser; when another initialiser still holds JUCE (an application
        // or test that started it after this layer did), JUCE shuts down when that one goes.
        if (! slotHoldsAdoptedManager.load())
        {
            delete std::exchange (ownInitialiser, nullptr);
            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                writeLine ("message thread delete good");
        }
        void* marker = deletingMarker;
        slot.compare_exchange_strong (marker, nullptr);
    }
}

bool FrameworkRuntime::ownsMessageManager() noexcept
{
    auto* value = messageManagerSlot().load();
    return value != nullptr && ! isMarker (value) && ! slotHoldsAdoptedManager.load();
}

juce::MessageManager* FrameworkRuntime::getMessageManagerWithoutCreating() noexcept
{
    auto* value = messageManagerSlot().load();
    return isMarker (value) ? nullptr : static_cast<juce::MessageManager*> (value);
}

void FrameworkRuntime::initialiseGui()
{
    FrameworkDeletedAtShutdown::ensureRegistry();
    getMessageManager();
}

void FrameworkRuntime::shutdownGui()
{
    writeLine ("shutdown GUI begin");
    FrameworkDeletedAtShutdown::deleteAll();
    // JUCE's own deleted-at-shutdown objects are deleted by JUCE's shutdown, when the last of its
    // initialisers goes (ours among them when this layer created the manager), never here.
    deleteMessageManager();
    writeLine ("shutdown GUI end");
}

FrameworkRuntime::GuiUser::GuiUser()
{
    const std::lock_guard<std::mutex> lock (guiUsersMutex);
    if (guiUsers++ == 0)
        initialiseGui();
}

FrameworkRuntime::GuiUser::~GuiUser()
{
    const std::lock_guard<std::mutex> lock (guiUsersMutex);
    if (--guiUsers == 0)
        shutdownGui();
}

juce::Random& FrameworkRuntime::getSystemRandom()
{
    return pellum::details::UniptrThatDeleteFromLastCreation<SystemRandom>::get (50000).random;
}

//==============================================================================
FrameworkDeletedAtShutdown::FrameworkDeletedAtShutdown()
{
    ensureRegistry();
    const juce::SpinLock::ScopedLockType sl (registryLock());
    registry().add (this);
}

FrameworkDeletedAtShutdown::~FrameworkDeletedAtShutdown()
{
    const juce::SpinLock::ScopedLockType sl (registryLock());
    registry().removeFirstMatchingValue (this);
}

void FrameworkDeletedAtShutdown::deleteAll()
{
    Registry copy;
    {
        const juce::SpinLock::ScopedLockType sl (registryLock());
        copy = registry();
    }

    for (int i = copy.size(); --i >= 0;)
    {
        auto* object = copy.getUnchecked (i);
        bool stillRegistered = false;
        {
            const juce::SpinLock::ScopedLockType sl (registryLock());
            stillRegistered = registry().contains (object);
        }

        if (stillRegistered)
            delete object;
    }

    const juce::SpinLock::ScopedLockType sl (registryLock());
    registry().clear();
}

int FrameworkDeletedAtShutdown::getNumRegistered()
{
    const juce::SpinLock::ScopedLockType sl (registryLock());
    return registry().size();
}

void FrameworkDeletedAtShutdown::ensureRegistry()
{
    registry();
}
