#pragma once

#include <juce_core/juce_core.h>

#include "TempDir.h"

#include <memory>
#include <string>

namespace gvn::test
{
/** A real HTTPS server on 127.0.0.1 for the online-services tests (python3's http.server with a
    certificate made by openssl for this run, valid for 127.0.0.1 and "localhost"). Points the
    per-user settings at it: the trusted-authorities file is its certificate. */
class OnlineTestServer
{
public:
    OnlineTestServer();
    ~OnlineTestServer();

    bool isRunning() const noexcept { return port > 0; }
    /** "https://127.0.0.1:<port>" followed by path. */
    juce::String address (const juce::String& path) const;
    /** Serves `bytes` at /reply/name with the status. */
    void setReply (const juce::String& name, const juce::String& bytes, int status = 200);
    /** The same for bytes that need not be text. */
    void setReplyBytes (const juce::String& name, const std::string& bytes, int status = 200);
    /** The requests received so far, oldest first (each a JSON object: path, headers, body). */
    juce::Array<juce::var> requests() const;
    /** Waits until at least n requests arrived (at most timeoutMs). */
    bool waitForRequests (int n, int timeoutMs) const;
    /** The certificate file the client must trust. */
    juce::File certificate() const;

    /** Writes the per-user service settings: the address and the trusted certificate. */
    void useAsService (const juce::String& path) const;

private:
    TempDir dir { "online-server" };
    juce::File folder;
    std::unique_ptr<juce::ChildProcess> process;
    int port = 0;
};

/** A form body's fields (names and values decoded), in order. */
juce::StringPairArray formFields (const juce::String& body);
juce::StringArray formFieldNames (const juce::String& body);
} // namespace gvn::test
