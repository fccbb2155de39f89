#pragma once

#include "ServerConnection.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

/** The build's constants that the service hears: product code, version, system and word size. */
namespace ServiceBuild
{
inline constexpr const char* productCode = "gvn";
inline constexpr int versionMajor = 1, versionMinor = 2, versionPatch = 1;
inline constexpr const char* versionText = "1.2.1";
inline constexpr const char* osCode = "2";
inline constexpr const char* wordBits = "64";
} // namespace ServiceBuild

/** What the service answered to an update check. */
struct UpdateReply
{
    bool needUpdate = false;
    int major = 0, minor = 0, patch = 0;
};

namespace UpdateCheckRules
{
/** The reply when it is a JSON object holding "need_update", "newest_version_major",
    "newest_version_minor" and "newest_version_patch" (other keys ignored); nothing for anything
    else, including text nested deeper than 64 levels (refused before it is parsed). The version
    parts must be JSON integers from 0 to 2147483647; "need_update" means yes only as JSON true
    or the number 1 (false, 0, texts such as "no" or "yes", null and anything else mean no). */
std::optional<UpdateReply> parseReply (const juce::String& text);

/** The reply of a finished request: its body as text (refused with a log line when the bytes are
    not UTF-8 or hold a zero byte), then parseReply. What the update check does with every 2xx
    answer. */
std::optional<UpdateReply> readReply (const SimpleServerConnection::AsyncResult& result);

/** True when the reply asks for an update to a version newer than the running one
    (ServiceBuild): the only replies that lead to a reminder. */
bool announcesNewerVersion (const UpdateReply& reply);

/** Whether to remind of version major.minor.patch at `nowMs` given the reminder file's text:
    "-1" reminds; so does another version than the four lines name; the same version reminds
    again only when 604800000 ms or more have passed since line 1. */
bool shouldRemind (const juce::String& reminderText, int major, int minor, int patch, juce::int64 nowMs);

/** The reminder file's new text: now, major, minor and patch, each followed by "\n". */
juce::String reminderText (juce::int64 nowMs, int major, int minor, int patch);

/** The request: the service address with the eight fields of an update check. */
juce::URL requestFor (const juce::String& serviceAddress);

/** Milliseconds since 1970 by the system clock. */
juce::int64 systemNowMs();
} // namespace UpdateCheckRules

/** The once-per-process update check: a message-thread timer that posts one request a second
    after it starts, polls for the answer every second and, when the service names a newer
    version, shows the reminder (at most once a week for the same version) whose OK opens the
    download page (a constant of the program). Nothing is sent when the settings page switched
    the check off or no service address is set. */
class UpdateChecker : public juce::Timer, public juce::ReferenceCountedObject, public juce::DeletedAtShutdown
{
public:
    /** What the checker does outside itself; the defaults show the asynchronous box, open the
        browser and read the system clock. */
    struct Hooks
    {
        /** Asks OK/Cancel with this title and message; `answer` gets true for OK. */
        std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool ok)> answer)> ask;
        std::function<void (const juce::URL& page)> openPage;
        std::function<juce::int64()> nowMs;
    };

    static constexpr const char* reminderTitle = "Gorvanth Update Reminder";

    UpdateChecker();
    explicit UpdateChecker (Hooks hooks);
    ~UpdateChecker() override;

    /** Creates the process's one checker and starts its timer at 1000 ms; later calls do
        nothing and answer null (the first playing page calls it). */
    static UpdateChecker* startOncePerProcess();

    /** The whole behaviour, once a second on the message thread. */
    void timerCallback() override;

    /** True once the check has ended (answered, failed, switched off). */
    bool isFinished() const noexcept { return finished; }

    /** Number of requests posted (0 or 1). */
    int getNumPosts() const noexcept { return posts; }

private:
    void handleAnswer();
    void remind (const UpdateReply& reply, juce::int64 now);

    Hooks hooks;
    SimpleServerConnection::AsyncResult::Ptr pending;
    bool finished = false;
    int posts = 0;
};
