/*
 * Builds the notices about the chord mapping file and carries them from the posting thread to a
 * presenter. Both post and setPresenter schedule a delivery once a notice and a presenter are
 * present together, whichever came first; the delivery empties the queue and calls the presenter
 * for each notice. One mutex guards queue and presenter, and it is released before scheduling or
 * presenting.
 */
#include "ChordFileNotifier.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

ChordFileNotice ChordFileNotice::damagedFile (const juce::File& backup)
{
    ChordFileNotice notice;
    notice.kind = Kind::damaged;
    notice.title = "Chord mapping file is damaged!";
    notice.message = "Chord mapping file is damaged. Don't worry, Gorvanth will automatically restore Chord mapping "
                     "file back to default for further operation. Meanwhile, the damaged Chord mapping file will be "
                     "saved as a back-up copy. If you wish to modify the original Chord mapping file, please ensure "
                     "that you modify with the correct format. If you did not change the file, make sure that no "
                     "inappropriate modifications or deletions were done to Gorvanth' installation directory.";
    // This is the intended back-up: loadChordsMapping posts the notice before it tries the move,
    // and passes an invalid File when no back-up name is free.
    notice.file = backup;
    return notice;
}

ChordFileNotice ChordFileNotice::writeFailure (const juce::File& file)
{
    ChordFileNotice notice;
    notice.kind = Kind::writeFailed;
    notice.title = "Failed to write in files towards Application Data Directory!";
    notice.message = "To save settings, Gorvanth needs to save files into Application Data Directory. The attempt "
                     "might have failed for the following reasons: \n1. action was terminated by system protection "
                     "software\n2. directory is occupied by another program \nPlease try again after the removal of "
                     "error.";
    notice.file = file;
    return notice;
}

namespace
{
std::atomic<ChordFileNotifier*> currentNotifier { nullptr };
}

ChordFileNotifier& ChordFileNotifier::current() noexcept
{
    // Acquire pairs with the release in setCurrent, so a thread that sees the pointer also sees
    // the notifier as it was set up before that call.
    if (auto* notifier = currentNotifier.load (std::memory_order_acquire))
        return *notifier;
    return QueuedChordFileNotifier::processNotifier();
}

void ChordFileNotifier::setCurrent (ChordFileNotifier* notifier) noexcept
{
    currentNotifier.store (notifier, std::memory_order_release);
}

struct QueuedChordFileNotifier::State
{
    std::mutex mutex;
    std::vector<ChordFileNotice> pending;
    Presenter presenter;
};

QueuedChordFileNotifier::QueuedChordFileNotifier() : m_state (std::make_shared<State>()) {}

QueuedChordFileNotifier::~QueuedChordFileNotifier() = default;

void QueuedChordFileNotifier::post (const ChordFileNotice& notice)
{
    bool hasPresenter = false;
    {
        const std::lock_guard<std::mutex> lock (m_state->mutex);
        m_state->pending.push_back (notice);
        // Read under the same lock as the append, so no notice slips through: a presenter set
        // later finds this one waiting and setPresenter schedules it.
        hasPresenter = static_cast<bool> (m_state->presenter);
    }

    if (hasPresenter)
        scheduleDelivery (m_state);
}

void QueuedChordFileNotifier::setPresenter (Presenter presenter)
{
    bool anyWaiting = false;
    {
        const std::lock_guard<std::mutex> lock (m_state->mutex);
        m_state->presenter = std::move (presenter);
        // False after an empty presenter is stored; a delivery already posted then returns 0 and
        // leaves the queue untouched.
        anyWaiting = m_state->presenter && ! m_state->pending.empty();
    }

    if (anyWaiting)
        scheduleDelivery (m_state);
}

int QueuedChordFileNotifier::deliverPending()
{
    return deliver (*m_state);
}

std::vector<ChordFileNotice> QueuedChordFileNotifier::takePending()
{
    const std::lock_guard<std::mutex> lock (m_state->mutex);
    std::vector<ChordFileNotice> taken;
    taken.swap (m_state->pending);
    return taken;
}

QueuedChordFileNotifier& QueuedChordFileNotifier::processNotifier()
{
    static QueuedChordFileNotifier notifier;
    return notifier;
}

void QueuedChordFileNotifier::scheduleDelivery (const std::shared_ptr<State>& state)
{
    // Without a message manager (tests, a host that has not started one yet) the notices wait
    // for the next setPresenter() or deliverPending().
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    // The state is held by the posted call, so a notifier destroyed meanwhile is harmless.
    juce::MessageManager::callAsync ([state] { deliver (*state); });
}

int QueuedChordFileNotifier::deliver (State& state)
{
    std::vector<ChordFileNotice> notices;
    Presenter presenter;
    {
        const std::lock_guard<std::mutex> lock (state.mutex);
        if (! state.presenter)
            return 0;
        // Several posts may each schedule a delivery, but the first to run takes everything: three
        // quick posts can deliver 3, 0 and 0.
        notices.swap (state.pending);
        presenter = state.presenter;
    }

    // Runs unlocked on local copies because std::mutex is not recursive: a presenter that calls
    // post or setPresenter would otherwise lock it twice. A notice posted from here waits for a
    // later delivery.
    for (const auto& notice : notices)
        presenter (notice);
    return (int) notices.size();
}
