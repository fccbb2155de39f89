#pragma once

#include "DiagnosticsReport.h"
#include "ServerConnection.h"
#include "UsageCounters.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>

class SendResultChecker;

/** One of the six report senders: fires once per arming, `delayMs` after it, builds a report
    with its "time_elapse" value and hands the result to its checker. Every sender is a user of
    both counter collectors and keeps them alive. */
class UserInfoSender : public GlbPerfCounter, public EffectRack::EffectInfoCounter
{
public:
    UserInfoSender (int index, int delayMs, SendResultChecker& checker);

    juce::String getTimeElapseText() const { return juce::String (index); }
    int getTimeElapseIndex() const noexcept { return index; }
    int getDelayMs() const noexcept { return delayMs; }

    /** Armed: due at this time (ms of the collector's clock); -1 when idle or fired. */
    juce::int64 dueAtMs = -1;
    SendResultChecker& checker;

private:
    int index, delayMs;
};

/** Waits for the answer to its sender's last report, once a second, and logs what is wrong with
    it (sanitised) through OnlineSettings::log: a failed connection or error status, or an answer
    other than "ok". */
class SendResultChecker : public juce::Timer
{
public:
    ~SendResultChecker() override;
    /** Watches a new result (an older unanswered one is dropped) and starts the 1 s timer. */
    void watch (SimpleServerConnection::AsyncResult::Ptr result);
    void timerCallback() override;
    bool isWaiting() const noexcept { return result != nullptr; }

private:
    SimpleServerConnection::AsyncResult::Ptr result;
};

/** The opt-in diagnostics reports of the process: six senders at 0 (10 ms), 5, 10 and 30 minutes
    and 1 and 2 hours after a plug-in is prepared. A counted shared object (every plug-in object
    holds a User); every prepare triggers its asynchronous update. Reports are armed only when the
    user switched them on in the settings page and the marker file "SendErrorStack" exists in the
    per-user folder; a sender checks the switch again when it fires. The series is armed at most
    twice per process (the first arming and one re-arming by a later prepare). Message thread. */
class UserInfoCollector : public SharedSingleton<UserInfoCollector, true>, public juce::AsyncUpdater, private juce::Timer
{
public:
    static constexpr int numSenders = 6;
    static constexpr std::array<int, numSenders> delaysMs { 10, 300000, 600000, 1800000, 3600000, 7200000 };
    static constexpr int maxArmingsPerProcess = 2;
    static constexpr const char* markerFile = "SendErrorStack";

    /** What the collector does outside itself: the clock (ms), the machine facts and the post.
        The defaults: the system clock, queryMachine and SimpleServerConnection (3 tries, 2 s). */
    struct Hooks
    {
        std::function<juce::int64()> nowMs;
        std::function<DiagnosticsReport::MachineFacts()> facts;
        std::function<void (const juce::URL&, SimpleServerConnection::AsyncResult::Ptr&)> post;
    };

    UserInfoCollector();
    explicit UserInfoCollector (Hooks hooks);
    ~UserInfoCollector() override;

    /** Arms the six senders when allowed (see the class note). */
    void handleAsyncUpdate() override;

    /** Fires every armed sender whose time has come and sets the timer for the next one. */
    void tick();

    /** Sends one report now (the sender's timer went off); false when nothing was sent. */
    bool fire (UserInfoSender& sender);

    UserInfoSender& sender (int i) noexcept { return *senders[(size_t) i]; }
    int getNumSent() const noexcept { return sent; }

    /** The armings of the process so far (tests reset it). */
    static std::atomic<int>& armingsOfProcess();

private:
    void timerCallback() override { tick(); }
    void scheduleNext();

    Hooks hooks;
    std::array<std::unique_ptr<SendResultChecker>, numSenders> checkers;
    std::array<std::unique_ptr<UserInfoSender>, numSenders> senders;
    int sent = 0;
};
