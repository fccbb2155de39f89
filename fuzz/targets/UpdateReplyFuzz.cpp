// The update check's reply: whatever the service (or anyone between) sends, at most the client's
// reply cap, is read as text and parsed; a reply that parses must carry the four keys, and the
// reminder rule must decide on its numbers against any stored reminder text.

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
        (void) UpdateCheckRules::shouldRemind (text, reply->major, reply->minor, reply->patch, 0);
    }
    return 0;
}
