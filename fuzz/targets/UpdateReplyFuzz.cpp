// The update check's reply: whatever the service sends, at most the client's reply cap, goes the
// way the checker takes it (the result's text, refused unless it is UTF-8, then the parse); the
// reminder rule decides on a parsed reply's numbers, and the same bytes are also read as a
// (damaged) reminder file.

#include "OnlineSettings.h"
#include "ServerConnection.h"
#include "UpdateCheck.h"
#include "Utf8Text.h"

#include <cstdint>
#include <cstdlib>
#include <tuple>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool quiet = [] { OnlineSettings::setLogSink ([] (const juce::String&) {}); return true; }();
    (void) quiet;

    size = std::min (size, SimpleServerConnection::maxReplyBytes);
    SimpleServerConnection::AsyncResult result;
    result.response.append (data, size);

    const auto reply = UpdateCheckRules::readReply (result);
    if (reply && ! Utf8Text::isValid (data, size))
        std::abort();   // bytes that are not text never reach the parser
    if (reply)
    {
        if (reply->major < 0 || reply->minor < 0 || reply->patch < 0)
            std::abort();   // no negative version part is ever announced
        if (UpdateCheckRules::announcesNewerVersion (*reply)
            && std::make_tuple (reply->major, reply->minor, reply->patch)
                   <= std::make_tuple (ServiceBuild::versionMajor, ServiceBuild::versionMinor, ServiceBuild::versionPatch))
            std::abort();   // only a newer version than the running one is announced
        const auto stored = UpdateCheckRules::reminderText (1, reply->major, reply->minor, reply->patch);
        if (UpdateCheckRules::shouldRemind (stored, reply->major, reply->minor, reply->patch, 2))
            std::abort();   // the same version a millisecond later is not announced again
    }
    if (const auto text = result.responseText())
        (void) UpdateCheckRules::shouldRemind (*text, 1, 2, 1, 1700000000000);
    return 0;
}
