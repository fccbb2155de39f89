// The update check's reply: whatever the service sends, at most the client's reply cap, is read as
// text and parsed; the reminder rule decides on a parsed reply's numbers, and the same bytes are
// also read as a (damaged) reminder file.

#include "ServerConnection.h"
#include "UpdateCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    size = std::min (size, SimpleServerConnection::maxReplyBytes);
    SimpleServerConnection::AsyncResult result;
    result.response.append (data, size);
    const auto text = result.responseText();

    if (const auto reply = UpdateCheckRules::parseReply (text))
    {
        const auto stored = UpdateCheckRules::reminderText (1, reply->major, reply->minor, reply->patch);
        if (UpdateCheckRules::shouldRemind (stored, reply->major, reply->minor, reply->patch, 2))
            std::abort();   // the same version a millisecond later is not announced again
    }
    (void) UpdateCheckRules::shouldRemind (text, 1, 2, 1, 1700000000000);
    return 0;
}
