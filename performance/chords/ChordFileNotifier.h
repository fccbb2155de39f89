#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** A notice about the user's chord mapping file for the user to read: the file was damaged and
    replaced, or a file in the per-user folder could not be written.

    Texts are the system's own; a presenter shows them as a warning with the buttons "OK" and
    "Cancel" (the answer changes nothing). */
struct ChordFileNotice
{
    enum class Kind
    {
        damaged,       ///< the chord mapping file was damaged; the default replaces it
        writeFailed    ///< a file in the per-user folder could not be written, moved or read
    };

    Kind kind = Kind::damaged;
    juce::String title;
    juce::String message;
    juce::File file;   ///< the file concerned (the back-up for a damaged file when one was made)

    /** The notice that the chord mapping file is damaged. */
    static ChordFileNotice damagedFile (const juce::File& backup);

    /** The notice that writing into the per-user folder failed. */
    static ChordFileNotice writeFailure (const juce::File& file);
};

/** Where loading the chord dictionary sends its notices.

    post() runs on the thread that builds the dictionary (the plug-in's constructing thread) and
    must return at once: it hands the notice on, it never shows a modal box or waits for the user. */
class ChordFileNotifier
{
public:
    virtual ~ChordFileNotifier() = default;

    /** Hands a notice on; returns without waiting for anyone. */
    virtual void post (const ChordFileNotice& notice) = 0;

    /** The notifier the shared dictionary uses: the one set with setCurrent, else the process's
        QueuedChordFileNotifier::processNotifier(). */
    static ChordFileNotifier& current() noexcept;

    /** Makes `notifier` the current one (null: back to the process's own). The caller keeps it
        alive while it is current. Not for the audio thread. */
    static void setCurrent (ChordFileNotifier* notifier) noexcept;
};

/** The standard notifier: keeps notices in a queue and, once a presenter is set, delivers them to
    it asynchronously on the message thread.

    post() only appends under a short lock and, when a presenter is set and the message manager
    exists, posts one asynchronous delivery; nothing is shown on the posting thread. Notices posted
    before a presenter exists wait in the queue until setPresenter() or deliverPending(). */
class QueuedChordFileNotifier final : public ChordFileNotifier
{
public:
    using Presenter = std::function<void (const ChordFileNotice&)>;

    QueuedChordFileNotifier();
    ~QueuedChordFileNotifier() override;

    void post (const ChordFileNotice& notice) override;

    /** Sets who shows notices (called on the message thread with each notice); posts a delivery of
        anything already waiting. An empty presenter stops deliveries. */
    void setPresenter (Presenter presenter);

    /** Hands every waiting notice to the presenter on the calling thread, oldest first; returns how
        many were delivered (0 without a presenter). */
    int deliverPending();

    /** Removes and returns every waiting notice, oldest first. */
    std::vector<ChordFileNotice> takePending();

    /** The process's own instance. */
    static QueuedChordFileNotifier& processNotifier();

private:
    struct State;
    std::shared_ptr<State> m_state;

    static void scheduleDelivery (const std::shared_ptr<State>& state);
    static int deliver (State& state);
};
