/*
 * Sends queued form posts over HTTPS with libcurl, one at a time and in order, on a background
 * thread. post queues a request with a new shared result and starts the thread when needed; run
 * takes the head of the queue and calls attempt until a reply arrives or the tries are used up.
 * The outcome reaches the caller through the result's status, an HTTP code or -1, which is set
 * after the reply body. queueLock guards the queue alone and is not held during a transfer.
 */
#include "ServerConnection.h"

#include "OnlineSettings.h"
#include "Utf8Text.h"

#include <curl/curl.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace
{
// Global initialisation is not thread-safe in every libcurl, so call_once runs it a single time
// however many connections are constructed.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);
        // An attempt abandoned while a host name is being looked up leaves libcurl's resolver
        // thread running on its own until the system's lookup gives up (quick exit, below).
        // libcurl stays loaded for the rest of the process, so a host that unloads the plug-in
        // meanwhile does not pull the thread's code away under it.
        Dl_info info {};
        // RTLD_NOLOAD loads nothing new: it finds the library already in memory and adds the
        // no-delete flag to it. The returned handle is dropped on purpose.
        if (::dladdr (reinterpret_cast<void*> (&curl_easy_init), &info) != 0 && info.dli_fname != nullptr)
            (void) ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

struct EasyDeleter
{
    void operator() (CURL* c) const noexcept { curl_easy_cleanup (c); }
};
struct MultiDeleter
{
    void operator() (CURLM* m) const noexcept { curl_multi_cleanup (m); }
};
struct ListDeleter
{
    void operator() (curl_slist* l) const noexcept { curl_slist_free_all (l); }
};

/** The reply body, capped. */
struct Sink
{
    juce::MemoryOutputStream body;
    bool truncated = false;

    static size_t write (char* data, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<Sink*> (user);
        const size_t bytes = size * count;
        // The inner minimum keeps this unsigned subtraction from wrapping. With a limit of 100
        // bytes and 90 held, a block of 16 stores 10 and sets truncated, while a block of exactly
        // 10 fits and the transfer goes on.
        const size_t room = SimpleServerConnection::maxReplyBytes - std::min (sink.body.getDataSize(), SimpleServerConnection::maxReplyBytes);
        if (bytes > room)
        {
            sink.body.write (data, room);
            sink.truncated = true;
            return 0;   // ends the transfer: the rest is not read
        }
        sink.body.write (data, bytes);
        return bytes;
    }
};

/** Scheme, host and port of an absolute URL, in one comparable text; empty when not HTTPS. */
juce::String originOf (const juce::String& address)
{
    // CURLU_DEFAULT_PORT fills in 443 when the address names no port, and the host is put in lower
    // case, so "HOST" without a port and "host" with port 443 give the same origin. An address
    // that cannot be parsed gives an empty one.
    std::unique_ptr<CURLU, void (*) (CURLU*)> u (curl_url(), curl_url_cleanup);
    if (u == nullptr || curl_url_set (u.get(), CURLUPART_URL, address.toRawUTF8(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    curl_url_get (u.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get (u.get(), CURLUPART_HOST, &host, 0);
    curl_url_get (u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    juce::String origin;
    if (scheme != nullptr && host != nullptr && port != nullptr && juce::String (scheme).equalsIgnoreCase ("https"))
        origin = juce::String (scheme).toLowerCase() + "://" + juce::String (host).toLowerCase() + ":" + juce::String (port);
    // The three texts were allocated by libcurl and belong to this function; curl_free accepts
    // null for a part that was not found.
    curl_free (scheme);
    curl_free (host);
    curl_free (port);
    return origin;
}
} // namespace

//==============================================================================
std::optional<juce::String> SimpleServerConnection::AsyncResult::responseText() const
{
    return Utf8Text::toString (response.getData(), response.getSize());
}

SimpleServerConnection::SimpleServerConnection() : SimpleServerConnection (Pacing {}) {}

SimpleServerConnection::SimpleServerConnection (Pacing p) : juce::Thread ("server connection"), pacing (p)
{
    initialiseCurlOnce();
}

SimpleServerConnection::~SimpleServerConnection()
{
    signalThreadShouldExit();
    // Wakes the thread from a pause between steps, so that it sees the exit flag at once.
    notify();
    if (! waitForThreadToExit (maxExitWaitMs))
    {
        // Cannot happen short of a stalled system call: the attempts poll the exit flag every 20 ms.
        std::fprintf (stderr, "server connection: the thread did not end within %d ms\n", maxExitWaitMs);
        // Waits without limit, because going on would destroy members the thread still uses.
        waitForThreadToExit (-1);
    }
    const juce::ScopedLock sl (queueLock);
    queue.clear();
}

void SimpleServerConnection::post (AsyncResult::Ptr& result, const juce::URL& url, int tries, int timeoutMs)
{
    // Caller and queue share this new object, so the caller can drop its pointer while the request
    // is still waiting.
    result = new AsyncResult();
    {
        const juce::ScopedLock sl (queueLock);
        // Queued before the thread is started, so a new thread finds the request on its first
        // look.
        queue.add ({ url, true, tries, timeoutMs, result });
    }
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::background);
}

int SimpleServerConnection::getNumQueued() const
{
    const juce::ScopedLock sl (queueLock);
    return queue.size();
}

juce::String SimpleServerConnection::formBody (const juce::URL& url)
{
    // Works on the UTF-8 bytes, not on characters: "a b+é" becomes "a%20b%2B%C3%A9". The plus sign
    // has to be escaped, because form decoding reads a bare one as a space and would damage base64
    // values. Padding keeps two digits for small bytes, so a line feed is "%0A".
    const auto escape = [] (const juce::String& text)
    {
        juce::String out;
        const char* p = text.toRawUTF8();
        for (; *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;
            if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
                out += (char) c;
            else if (juce::String ("_-.*!'()").containsChar ((juce::juce_wchar) c))
                out += (char) c;
            else
                out += "%" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        }
        return out;
    };

    juce::StringArray pairs;
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
        pairs.add (escape (names[i]) + "=" + escape (values[i]));
    return pairs.joinIntoString ("&");
}

juce::StringArray SimpleServerConnection::headerLines (const juce::String& extraHeaderText)
{
    juce::StringArray lines;
    lines.addLines (extraHeaderText);
    juce::StringArray kept;
    for (auto line : lines)
    {
        // Host and Content-Length are left to libcurl, which derives them from the address and the
        // body. Lines with no colon, or with a blank inside the name, are dropped. A name with
        // nothing after its colon is kept, and libcurl takes it as an order to leave out its own
        // header of that name.
        line = line.trim();
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
        if (line.isEmpty() || ! line.containsChar (':') || name.isEmpty() || name.containsAnyOf (" \t")
            || name.equalsIgnoreCase ("Host") || name.equalsIgnoreCase ("Content-Length"))
            continue;
        kept.add (line);
    }
    if (! extraHeaderText.containsIgnoreCase ("Content-Type"))
        kept.add ("Content-Type: application/x-www-form-urlencoded");
    return kept;
}

//==============================================================================
bool SimpleServerConnection::attempt (const Request& request, AsyncResult& into)
{
    // The parameters are left out of the address, since formBody sends them in the body.
    auto address = request.url.toString (false);
    const auto origin = originOf (address);
    if (origin.isEmpty())
        return false;   // HTTPS only

    const auto body = formBody (request.url);
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& line : headerLines (OnlineSettings::requestHeaderText()))
    {
        // On failure the old list is untouched and still owned by headers. On success a non-empty
        // list keeps its head, so the pointer must be released before reset: otherwise reset would
        // free the very list it is given.
        auto* grown = curl_slist_append (headers.get(), line.toRawUTF8());
        if (grown == nullptr)
            return false;
        headers.release();
        headers.reset (grown);
    }
    const auto authorities = OnlineSettings::trustedCertificates();

    // Each redirect step gets new handles and an empty sink, so nothing of the redirect's own body
    // ends up in the final reply.
    for (int redirects = 0;; ++redirects)
    {
        std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
        std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());
        if (easy == nullptr || multi == nullptr)
            return false;

        Sink sink;
        auto* e = easy.get();
        curl_easy_setopt (e, CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https");
        // libcurl must not follow redirects itself, because the origin check at the end of the
        // loop decides where the body and the extra headers may go.
        curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 requires the certificate to match the host name.
        curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (authorities != juce::File())
            curl_easy_setopt (e, CURLOPT_CAINFO, authorities.getFullPathName().toRawUTF8());
        // Keeps libcurl from using signals for its timeouts, which would disturb a host program
        // with several threads.
        curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
        // Ending an attempt never waits for a host-name lookup in progress: without this,
        // removing the handle joins the resolver thread, which waits as long as the system's
        // resolver does (many seconds with a name server that never answers).
        curl_easy_setopt (e, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt (e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the text, so body must outlive the transfer.
        curl_easy_setopt (e, CURLOPT_POSTFIELDS, body.toRawUTF8());
        curl_easy_setopt (e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getNumBytesAsUTF8());
        curl_easy_setopt (e, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt (e, CURLOPT_USERAGENT, "Gorvanth/1.2.1");
        curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Sink::write);
        curl_easy_setopt (e, CURLOPT_WRITEDATA, &sink);
        // At least 1, because libcurl does not take 0 as an immediate timeout. The limit holds for
        // each redirect step: three tries of 2000 ms without redirects take about 6 seconds at
        // most.
        const long timeout = (long) juce::jmax (1, request.timeoutMs);
        curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, timeout);

        if (curl_multi_add_handle (multi.get(), e) != CURLM_OK)
            return false;

        int running = 1;
        while (running > 0)
        {
            if (threadShouldExit())
            {
                curl_multi_remove_handle (multi.get(), e);
                return false;
            }
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;
            if (running > 0)
                curl_multi_poll (multi.get(), nullptr, 0, 20, nullptr);
        }

        // Stays an error when the loop above broke off before libcurl reported an end, so a
        // half-finished transfer is not taken for a reply.
        CURLcode code = CURLE_RECV_ERROR;
        int left = 0;
        while (auto* msg = curl_multi_info_read (multi.get(), &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e)
                code = msg->data.result;
        curl_multi_remove_handle (multi.get(), e);

        long httpStatus = 0;
        curl_easy_getinfo (e, CURLINFO_RESPONSE_CODE, &httpStatus);
        // A reply cut off at the size limit still counts, although the sink's refusal makes
        // libcurl report a write error. So does an error status such as 404 or 500: only a
        // transfer without a complete answer is tried again.
        const bool replied = httpStatus > 0 && (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.truncated));
        if (! replied)
            return false;

        char* location = nullptr;
        curl_easy_getinfo (e, CURLINFO_REDIRECT_URL, &location);
        // The location text belongs to the easy handle, so it is copied before the next round
        // destroys that handle.
        const auto target = location != nullptr ? Utf8Text::toString (location) : std::nullopt;
        // The same body is posted again, up to five times and only to the same origin. A further
        // redirect, or one leading elsewhere, is not followed, and its 3xx code becomes the
        // result's status.
        if (httpStatus >= 300 && httpStatus < 400 && target && redirects < 5 && originOf (*target) == origin)
        {
            address = *target;
            continue;
        }

        into.response = sink.body.getMemoryBlock();
        into.truncated = sink.truncated;
        // Set last, so a reader that sees a status other than 0 finds the body and the truncated
        // flag complete.
        into.status.exchange ((int) httpStatus);
        return true;
    }
}

void SimpleServerConnection::run()
{
    for (int i = 0; i < pacing.startDelaySteps; ++i)
    {
        if (threadShouldExit())
            return;
        wait (pacing.startDelayStepMs);
    }

    while (! threadShouldExit())
    {
        // Copied by construction: JUCE's copy assignment of the URL's empty post data passes a
        // null pointer to memcpy.
        std::optional<Request> head;
        {
            // The request is copied but stays at the head while it is tried, so getNumQueued still
            // counts it. post adds at the end, so index 0 is the same request when it is removed
            // below.
            const juce::ScopedLock sl (queueLock);
            if (! queue.isEmpty())
                head.emplace (queue.getReference (0));
        }

        if (head)
        {
            auto& request = *head;
            bool done = false;
            for (int t = 0; t < request.tries && ! done && ! threadShouldExit(); ++t)
                done = attempt (request, *request.result);
            // An exit during the tries leaves the status as it was, without reporting a failure.
            if (threadShouldExit())
                return;
            if (! done)
                request.result->status.exchange (-1);

            const juce::ScopedLock sl (queueLock);
            queue.remove (0);   // shrinks its storage when less than half is used
        }

        // This pause also follows a finished request, so it spaces out queued posts. The thread
        // keeps looping with an empty queue until it is told to exit.
        for (int i = 0; i < pacing.idleSteps && ! threadShouldExit(); ++i)
            wait (pacing.idleStepMs);
    }
}
