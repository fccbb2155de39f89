#pragma once

#include "SharedSingleton.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

/** The one HTTP client of the online services: the thread "server connection" serves queued form
    posts one at a time, about a second apart, and publishes each outcome in a counted result that
    the caller polls on the message thread. One per process (a counted shared singleton: every
    plug-in object holds a User), so all instances share one thread and one queue.

    Transport: libcurl over HTTPS only, certificates and host names checked (the system's
    authorities, or the file named by OnlineSettings::trustedCertificates). Redirects are followed
    (at most 5) only to the same scheme, host and port; a redirect elsewhere ends the attempt with
    the redirect's own status. A reply body is kept up to maxReplyBytes; the rest is not read.
    Attempts are aborted within a few tens of milliseconds when the connection is deleted, so the
    deletion (a plug-in being unloaded, the application quitting) never waits on the network: not
    on a host-name lookup (libcurl's resolver thread is left to end on its own), a connection
    being made, a request being sent or a reply that never comes. */
class SimpleServerConnection : public juce::Thread, public SharedSingleton<SimpleServerConnection, true>
{
public:
    /** The reply body is cut after this many bytes. */
    static constexpr size_t maxReplyBytes = 64 * 1024;
    /** The longest the destructor waits for the thread. */
    static constexpr int maxExitWaitMs = 1000;

    /** The outcome of one post. `status` is 0 while pending, the HTTP status once a reply was
        read (any code), -1 when every attempt failed. The thread fills `response` completely
        before it stores `status`, so a reader that sees a non-zero status may read `response`. */
    class AsyncResult : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<AsyncResult>;
        std::atomic<int> status { 0 };
        juce::MemoryBlock response;
        /** True when the reply was longer than maxReplyBytes and was cut. */
        bool truncated = false;

        /** The status after a full fence. */
        int readStatus() const noexcept
        {
            std::atomic_thread_fence (std::memory_order_seq_cst);
            return status.load();
        }
        /** The reply as text: nothing when its bytes are not UTF-8 or hold a zero byte
            (Utf8Text), so no string is ever made of them. */
        std::optional<juce::String> responseText() const;
    };

    /** One queued post. */
    struct Request
    {
        juce::URL url;
        bool usePost = true;
        int tries = 0;
        int timeoutMs = 0;
        AsyncResult::Ptr result;
    };

    /** The pacing of the thread: the start delay before the first pass and the idle wait
        between passes (the defaults: 52 x 40 ms and 102 x 10 ms). */
    struct Pacing
    {
        int startDelaySteps = 52, startDelayStepMs = 40;
        int idleSteps = 102, idleStepMs = 10;
    };

    SimpleServerConnection();
    explicit SimpleServerConnection (Pacing pacing);
    /** Asks the thread to exit, aborts an attempt in progress and waits at most maxExitWaitMs;
        queued requests are dropped with their results left pending. */
    ~SimpleServerConnection() override;

    /** Queues a form post of `url` (its parameters are the form fields, in order) and starts the
        thread when needed; `result` receives the new result. Never blocks on the network. */
    void post (AsyncResult::Ptr& result, const juce::URL& url, int tries, int timeoutMs);

    /** Requests still queued (the one being served included). */
    int getNumQueued() const;

    /** The form body of a URL's parameters: name=value joined by "&", every byte of the UTF-8
        texts that is not an ASCII letter, digit or one of _-.*!'() written as %XX. */
    static juce::String formBody (const juce::URL& url);

    /** The header lines sent with a post: the extra header text's lines (lines naming Host or
        Content-Length are dropped), then "Content-Type: application/x-www-form-urlencoded"
        unless a line already names a content type. */
    static juce::StringArray headerLines (const juce::String& extraHeaderText);

    void run() override;

private:
    /** One attempt: true when a reply was read (status and body in `result`). */
    bool attempt (const Request& request, AsyncResult& into);

    Pacing pacing;
    juce::CriticalSection queueLock;
    juce::Array<Request> queue;
};
