/*
 * Runs a Python HTTPS server as a child process and exchanges everything with it through files in
 * one temporary folder: key, certificate, port, replies with their status, and a log of requests.
 * The constructor leaves the port at 0 on any failure, which isRunning() reports, so callers check
 * that before they use an address. Replies are set before the request that fetches them.
 */
#include "OnlineTestServer.h"

#include "OnlineSettings.h"
#include "UserDataFolder.h"

namespace gvn::test
{
OnlineTestServer::OnlineTestServer() : folder (juce::String (dir.path().string()))
{
    const auto key = folder.getChildFile ("key.pem").getFullPathName();
    const auto cert = folder.getChildFile ("cert.pem").getFullPathName();
    juce::ChildProcess openssl;
    // -nodes leaves the key without a passphrase, so the server can start unattended. Naming
    // localhost as well means a redirect to it would not be stopped by the certificate.
    if (! openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                                             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost" }))
        return;
    // Blocks until openssl has closed its output; the certificate file is then the test of
    // success.
    openssl.readAllProcessOutput();
    if (! juce::File (cert).existsAsFile())
        return;

    process = std::make_unique<juce::ChildProcess>();
    // With stream flags 0 no output is captured, so no unread pipe can fill up and stall the
    // server.
    if (! process->start (juce::StringArray { "python3", GORVANTH_ONLINE_TEST_SERVER, folder.getFullPathName() }, 0))
        return;
    // The server writes its port once it listens (through a rename: the file is whole when it
    // appears). A loaded machine may take a long while to start Python and its TLS; a server that
    // exits has failed. One generous limit, well inside CTest's limit of a test.
    const auto portFile = folder.getChildFile ("port");
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    while (! portFile.existsAsFile() && process->isRunning() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        juce::Thread::sleep (10);
    // A missing file reads as empty text and so gives 0.
    port = portFile.loadFileAsString().getIntValue();
}

OnlineTestServer::~OnlineTestServer()
{
    // Stops the server before the members, and with them its folder, are destroyed.
    if (process != nullptr)
        process->kill();
}

juce::String OnlineTestServer::address (const juce::String& path) const
{
    return "https://127.0.0.1:" + juce::String (port) + path;
}

void OnlineTestServer::setReply (const juce::String& name, const juce::String& bytes, int status)
{
    // Written without a byte order mark and with "\n" line ends, since JUCE's default would turn
    // them into "\r\n".
    folder.getChildFile (name).replaceWithText (bytes, false, false, "\n");
    folder.getChildFile (name + ".status").replaceWithText (juce::String (status));
}

void OnlineTestServer::setReplyBytes (const juce::String& name, const std::string& bytes, int status)
{
    folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
    folder.getChildFile (name + ".status").replaceWithText (juce::String (status));
}

juce::Array<juce::var> OnlineTestServer::requests() const
{
    juce::Array<juce::var> out;
    juce::StringArray lines;
    lines.addLines (folder.getChildFile ("requests.jsonl").loadFileAsString());
    for (const auto& line : lines)
        if (line.isNotEmpty())
            out.add (juce::JSON::parse (line));
    return out;
}

// Reads and parses the whole log again on each round; the first look comes before any sleep.
bool OnlineTestServer::waitForRequests (int n, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (requests().size() < n)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

juce::File OnlineTestServer::certificate() const { return folder.getChildFile ("cert.pem"); }

// Needs a running server, for the port, and a redirected root. The certificate setting receives
// the file's path, not its content.
void OnlineTestServer::useAsService (const juce::String& path) const
{
    const auto root = UserDataFolder::ensureRoot();
    root.getChildFile (OnlineSettings::serviceAddressFile).replaceWithText (address (path));
    root.getChildFile (OnlineSettings::trustedCertificatesFile).replaceWithText (certificate().getFullPathName());
}

// Splits before decoding, so an escaped "%26" inside a value is not taken for a separator. A
// repeated name keeps its last value.
juce::StringPairArray formFields (const juce::String& body)
{
    juce::StringPairArray fields;
    for (const auto& pair : juce::StringArray::fromTokens (body, "&", ""))
        fields.set (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)),
                    juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false)));
    return fields;
}

// Unlike formFields, leaves names undecoded and keeps repeated ones.
juce::StringArray formFieldNames (const juce::String& body)
{
    juce::StringArray names;
    for (const auto& pair : juce::StringArray::fromTokens (body, "&", ""))
        names.add (pair.upToFirstOccurrenceOf ("=", false, false));
    return names;
}
} // namespace gvn::test
