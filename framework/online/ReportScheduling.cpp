/*
 * Sends the diagnostics reports on a staggered schedule and logs bad answers. handleAsyncUpdate
 * arms the senders by giving each a due time, the timer runs tick, and tick calls fire for those
 * due. fire builds and posts the report and hands the pending result to that sender's checker,
 * which polls it. The schedule lives in the senders' dueAtMs, from which scheduleNext derives the
 * timer.
 */
#include "ReportScheduling.h"

#include "OnlineSettings.h"
#include "UpdateCheck.h"
#include "UserDataFolder.h"

//==============================================================================
UserInfoSender::UserInfoSender (int i, int delay, SendResultChecker& c) : checker (c), index (i), delayMs (delay) {}

SendResultChecker::~SendResultChecker()
{
    stopTimer();
    result = nullptr;
}

void SendResultChecker::watch (SimpleServerConnection::AsyncResult::Ptr r)
{
    result = std::move (r);
    startTimer (1000);
}

void SendResultChecker::timerCallback()
{
    if (result == nullptr)
    {
        stopTimer();
        return;
    }
    const int status = result->readStatus();
    // Status 0 means the answer is still pending, so the timer runs on. When all tries have failed
    // the connection thread stores -1, which the range test below logs as a failure.
    if (status == 0)
        return;
    stopTimer();

    if (status < 200 || status > 299)
        OnlineSettings::log ("error stack sender failed to connect to server: " + juce::String (status));
    else if (const auto text = result->responseText(); ! text)
        OnlineSettings::log ("error stack sender get incorrect response: not UTF-8 text ("
                             + juce::String ((juce::int64) result->response.getSize()) + " bytes), refused");
    else if (*text != "ok")
        OnlineSettings::log ("error stack sender get incorrect response: " + OnlineSettings::sanitised (*text));
    result = nullptr;
}

//==============================================================================
namespace
{
UserInfoCollector::Hooks withDefaults (UserInfoCollector::Hooks hooks)
{
    if (! hooks.nowMs)
        hooks.nowMs = [] { return UpdateCheckRules::systemNowMs(); };
    if (! hooks.facts)
        hooks.facts = [] { return DiagnosticsReport::queryMachine(); };
    if (! hooks.post)
        hooks.post = [] (const juce::URL& url, SimpleServerConnection::AsyncResult::Ptr& result)
        {
            if (auto* connection = SimpleServerConnection::getInstance())
                connection->post (result, url, 3, 2000);
        };
    return hooks;
}
} // namespace

std::atomic<int>& UserInfoCollector::armingsOfProcess()
{
    static std::atomic<int> armings { 0 };
    return armings;
}

UserInfoCollector::UserInfoCollector() : UserInfoCollector (Hooks {}) {}

UserInfoCollector::UserInfoCollector (Hooks h) : hooks (withDefaults (std::move (h)))
{
    // Checkers are built first and destroyed last, since each sender holds a reference to its own.
    for (int i = 0; i < numSenders; ++i)
        checkers[(size_t) i] = std::make_unique<SendResultChecker>();
    for (int i = 0; i < numSenders; ++i)
        senders[(size_t) i] = std::make_unique<UserInfoSender> (i, delaysMs[(size_t) i], *checkers[(size_t) i]);
}

UserInfoCollector::~UserInfoCollector()
{
    stopTimer();
    for (int i = numSenders; --i >= 0;)
        senders[(size_t) i].reset();
    for (int i = numSenders; --i >= 0;)
        checkers[(size_t) i].reset();
    // A juce::AsyncUpdater must not be destroyed while an update is pending.
    cancelPendingUpdate();
}

void UserInfoCollector::handleAsyncUpdate()
{
    if (! OnlineSettings::diagnosticsEnabled())
        return;
    const auto marker = UserDataFolder::root().getChildFile (markerFile);
    if (! marker.exists())
        return;

    // Claims one arming atomically: a failed exchange reloads done and the limit is tested again,
    // so the count cannot pass maxArmingsPerProcess. The returns above use up no arming.
    auto& armings = armingsOfProcess();
    int done = armings.load();
    do
    {
        if (done >= maxArmingsPerProcess)
            return;
    } while (! armings.compare_exchange_weak (done, done + 1));

    // Arming again overwrites the old due times. If that happens at minute 6, the 10 ms and
    // 5-minute senders fire again, and the 10-minute one moves to minute 16 instead of firing
    // twice.
    const auto now = hooks.nowMs();
    for (auto& s : senders)
        s->dueAtMs = now + s->getDelayMs();
    scheduleNext();
}

void UserInfoCollector::tick()
{
    const auto now = hooks.nowMs();
    for (auto& s : senders)
        if (s->dueAtMs >= 0 && s->dueAtMs <= now)
        {
            // Cleared before firing, so a report that could not be built is not tried again until
            // the next arming.
            s->dueAtMs = -1;
            (void) fire (*s);
        }
    scheduleNext();
}

// Sets the timer from the earliest due time: 5 minutes ahead gives 1000 ms, 10 ms ahead gives 10,
// and an overdue sender gives 1.
void UserInfoCollector::scheduleNext()
{
    juce::int64 next = -1;
    for (auto& s : senders)
        if (s->dueAtMs >= 0 && (next < 0 || s->dueAtMs < next))
            next = s->dueAtMs;
    if (next < 0)
    {
        stopTimer();
        return;
    }
    // At most a second between looks, so a clock that jumps is followed.
    startTimer ((int) juce::jlimit<juce::int64> (1, 1000, next - hooks.nowMs()));
}

bool UserInfoCollector::fire (UserInfoSender& s)
{
    // Tested before the build, because building a report resets the usage counters.
    if (! OnlineSettings::diagnosticsEnabled())
        return false;   // switched off since it was armed
    auto url = DiagnosticsReport::buildReport (hooks.facts());
    if (! url.has_value())
        return false;   // no service, or the payload could not be sealed: nothing is sent

    SimpleServerConnection::AsyncResult::Ptr result;
    hooks.post (url->withParameter ("time_elapse", s.getTimeElapseText()), result);
    ++sent;
    if (result != nullptr)
        s.checker.watch (result);
    return true;
}
