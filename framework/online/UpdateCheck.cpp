/*
 * Asks the online service once whether a newer version exists and, if so, puts a reminder box on
 * screen. The first timer tick posts the request; later ticks poll its result until the status
 * leaves 0, and then the answer is handled once. The body goes through readReply and parseReply,
 * is compared with the running version, and is then weighed against the stored reminder text. The
 * rules in the namespace work on their arguments and the build constants, while the checker holds
 * the state and reaches the box, browser and clock through hooks.
 */
#include "UpdateCheck.h"

#include "AppDataFiles.h"
#include "OnlineSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <tuple>
#include <sys/time.h>

namespace UpdateCheckRules
{
namespace
{
/** The deepest nesting of arrays and objects outside strings, stopping early past `limit`. */
int nestingDepth (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (inString)
        {
            // After a backslash one character is skipped, so in "a\"[" the inner quote does not
            // end the string and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // With limit 64, the 65th open bracket makes this 65 and ends the scan at once,
            // however long the text is.
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}
} // namespace

std::optional<UpdateReply> parseReply (const juce::String& text)
{
    // This has to come before the parse: JUCE's parser recurses for each level, so the limit
    // bounds the stack it uses.
    if (nestingDepth (text, 64) > 64)
        return std::nullopt;

    // JUCE's parser refuses a whole number that does not fit in 64 bits (it is never wrapped
    // round), like any other text that is not JSON.
    juce::var value;
    if (const auto parsed = juce::JSON::parse (text, value); parsed.failed())
    {
        OnlineSettings::log ("update check: the reply is not JSON (" + parsed.getErrorMessage() + "), refused");
        return std::nullopt;
    }
    auto* object = value.getDynamicObject();
    if (object == nullptr || value.isArray())
        return std::nullopt;

    // Without this test a missing need_update would read as a plain no instead of making the whole
    // reply invalid.
    for (const char* key : { "need_update", "newest_version_major", "newest_version_minor", "newest_version_patch" })
        if (! object->hasProperty (key))
            return std::nullopt;

    // Version numbers are JSON integers from 0 to the int maximum (a text, an infinity, a fraction
    // or a negative number is no version part); need_update means yes only as JSON true or 1.
    const auto number = [&object] (const char* key) -> std::optional<int>
    {
        const auto v = object->getProperty (key);
        if (v.isInt())
            return (int) v >= 0 ? std::optional<int> ((int) v) : std::nullopt;
        if (v.isInt64() || v.isDouble())
        {
            // Every int is exact as a double, so the range test is reliable, and it must precede
            // the cast. 3.0 gives 3, while 2.5 and 2147483648 are refused.
            const double d = (double) v;
            if (std::isfinite (d) && d >= 0.0 && d <= 2147483647.0 && d == std::floor (d))
                return (int) d;
        }
        return std::nullopt;
    };
    const auto major = number ("newest_version_major"), minor = number ("newest_version_minor"), patch = number ("newest_version_patch");
    if (! major || ! minor || ! patch)
        return std::nullopt;

    const auto need = object->getProperty ("need_update");
    UpdateReply reply;
    // The type tests come first because a var converts freely: the text "1" would otherwise turn
    // into the number 1 and count as yes.
    reply.needUpdate = need.isBool() ? (bool) need : (need.isInt() || need.isInt64()) && (juce::int64) need == 1;
    reply.major = *major;
    reply.minor = *minor;
    reply.patch = *patch;
    return reply;
}

std::optional<UpdateReply> readReply (const SimpleServerConnection::AsyncResult& result)
{
    // The body may be read only after the status was seen to be non-zero, which timerCallback
    // checks before it gets here.
    const auto text = result.responseText();
    if (! text)
    {
        OnlineSettings::log ("update check: the reply is not UTF-8 text (" + juce::String ((juce::int64) result.response.getSize())
                             + " bytes), refused");
        return std::nullopt;
    }
    return parseReply (*text);
}

bool announcesNewerVersion (const UpdateReply& reply)
{
    if (! reply.needUpdate)
        return false;
    const auto running = std::make_tuple (ServiceBuild::versionMajor, ServiceBuild::versionMinor, ServiceBuild::versionPatch);
    // Tuples compare from left to right: against 1.2.1, 1.3.0 is newer, while 1.2.1 itself and
    // 1.1.9 are not.
    return std::make_tuple (reply.major, reply.minor, reply.patch) > running;
}

bool shouldRemind (const juce::String& reminderText, int major, int minor, int patch, juce::int64 nowMs)
{
    if (reminderText == "-1")
        return true;

    juce::StringArray lines;
    lines.addTokens (reminderText, "\n", "");
    // A short or damaged file yields empty strings here, which equal no number, so it leads to a
    // reminder.
    const auto line = [&lines] (int i) { return i < lines.size() ? lines[i] : juce::String(); };

    if (line (1) != juce::String (major) || line (2) != juce::String (minor) || line (3) != juce::String (patch))
        return true;
    // The time: optional minus sign and 1 to 18 digits; anything else is a damaged file, which
    // reminds (and is written anew). Within that range the difference cannot overflow.
    const auto time = line (0);
    const auto digits = time.startsWithChar ('-') ? time.substring (1) : time;
    if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
        return true;
    // For a stored time of 1000, the same version stays quiet at 604800999 and reminds at
    // 604801000. A stored time later than now gives a negative difference and stays quiet too.
    return nowMs - time.getLargeIntValue() > 604799999;
}

juce::String reminderText (juce::int64 nowMs, int major, int minor, int patch)
{
    // shouldRemind reads these lines by position, so both must change together. Version 1.3.0 at
    // 5000 gives "5000\n1\n3\n0\n".
    return juce::String (nowMs) + "\n" + juce::String (major) + "\n" + juce::String (minor) + "\n" + juce::String (patch) + "\n";
}

juce::URL requestFor (const juce::String& serviceAddress)
{
    return juce::URL (serviceAddress)
        .withParameter ("m", ServiceBuild::productCode)
        .withParameter ("c", "index")
        .withParameter ("a", "check_update")
        .withParameter ("version_major", juce::String (ServiceBuild::versionMajor))
        .withParameter ("version_minor", juce::String (ServiceBuild::versionMinor))
        .withParameter ("version_patch", juce::String (ServiceBuild::versionPatch))
        .withParameter ("os_name", ServiceBuild::osCode)
        .withParameter ("cpu_bit_size", ServiceBuild::wordBits);
}

juce::int64 systemNowMs()
{
    timeval tv {};
    ::gettimeofday (&tv, nullptr);
    // The seconds are widened before the multiplication, so the product cannot overflow a narrower
    // time type.
    return (juce::int64) tv.tv_sec * 1000 + (juce::int64) tv.tv_usec / 1000;
}
} // namespace UpdateCheckRules

//==============================================================================
namespace
{
// Each empty hook is filled on its own, so a caller may replace just one, and the checker can call
// all three without testing them.
UpdateChecker::Hooks withDefaults (UpdateChecker::Hooks hooks)
{
    if (! hooks.ask)
        hooks.ask = [] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::NoIcon)
                                              .withTitle (title)
                                              .withMessage (message)
                                              .withButton ("OK")
                                              .withButton ("Cancel"),
                                          [answer] (int button) { answer (button == 1); });
        };
    if (! hooks.openPage)
        hooks.openPage = [] (const juce::URL& page) { page.launchInDefaultBrowser(); };
    if (! hooks.nowMs)
        hooks.nowMs = [] { return UpdateCheckRules::systemNowMs(); };
    return hooks;
}
} // namespace

UpdateChecker::UpdateChecker() : UpdateChecker (Hooks {}) {}

UpdateChecker::UpdateChecker (Hooks h) : hooks (withDefaults (std::move (h))) {}

UpdateChecker::~UpdateChecker()
{
    stopTimer();
    // Gives up only the checker's own reference; a request still queued holds another, so the
    // thread can go on using the result.
    pending = nullptr;
}

UpdateChecker* UpdateChecker::startOncePerProcess()
{
    static std::atomic<int> created { 0 };
    int expected = 0;
    // The exchange lets exactly one caller through, even from several threads. The flag is never
    // reset, so deleting the checker does not allow a second one.
    if (! created.compare_exchange_strong (expected, 1))
        return nullptr;
    auto* checker = new UpdateChecker();   // deleted at shutdown
    checker->startTimer (1000);
    return checker;
}

void UpdateChecker::timerCallback()
{
    if (pending == nullptr)
    {
        stopTimer();
        const auto address = OnlineSettings::serviceAddress();
        auto* connection = SimpleServerConnection::getInstance();
        // pending is null again after the check has ended, so finished is what stops a further
        // call from posting twice. A missing connection also ends the check for good.
        if (finished || ! OnlineSettings::updateCheckEnabled() || address.isEmpty() || connection == nullptr)
        {
            finished = true;
            return;
        }
        connection->post (pending, UpdateCheckRules::requestFor (address), 5, 5000);
        ++posts;
        startTimer (1000);
        return;
    }

    if (pending->readStatus() == 0)
        return;

    // The timer stops first, so no tick can come in while the answer is handled; pending is
    // released last because handleAnswer reads it.
    stopTimer();
    finished = true;
    handleAnswer();
    pending = nullptr;
}

void UpdateChecker::handleAnswer()
{
    const int status = pending->readStatus();
    // This also covers -1, when every attempt failed: the check ends without a message.
    if (status < 200 || status > 299)
        return;

    const auto reply = UpdateCheckRules::readReply (*pending);
    if (! reply.has_value() || ! UpdateCheckRules::announcesNewerVersion (*reply))
        return;

    juce::String stored;
    (void) readAppDataFile (stored, AppData::instrument, ConfigOnMyComputer::updateReminderFile, "-1");
    // Read once, so the decision and the stored reminder use the same moment.
    const auto now = hooks.nowMs();
    if (UpdateCheckRules::shouldRemind (stored, reply->major, reply->minor, reply->patch, now))
        remind (*reply, now);
}

void UpdateChecker::remind (const UpdateReply& reply, juce::int64 now)
{
    // Numbers only: the server's text never reaches the box.
    const auto version = juce::String (reply.major) + "." + juce::String (reply.minor) + "." + juce::String (reply.patch);
    const auto message = "A new version of Gorvanth (" + version + ") is available now!\n\nClick OK button to go to download page.";
    const auto text = UpdateCheckRules::reminderText (now, reply.major, reply.minor, reply.patch);
    // The answer may come after the checker is gone, so the callback captures copies and not this.
    auto openPage = hooks.openPage;

    hooks.ask (reminderTitle, message, [openPage, text] (bool ok)
    {
        // Cancel stores the text as well, so either button quiets this version for a week, counted
        // from when the box was requested.
        if (ok)
            openPage (juce::URL (OnlineSettings::downloadPage));
        (void) ConfigOnMyComputer::SetUpdateReminderConfig (text);
    });
}
