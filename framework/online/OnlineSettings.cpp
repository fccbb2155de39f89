/*
 * Reads and writes the online services' settings as small per-user files and carries their log
 * lines. The getters trim or check what they find, and the setters store "1" or "0". settingText
 * caches nothing, so an edited file counts from the next call. The log sink is shared state
 * guarded by its own mutex.
 */
#include "OnlineSettings.h"

#include "AppDataFiles.h"
#include "UsageCounterFiles.h"
#include "UserDataFolder.h"

#include "BoundedFileRead.h"

#include <cstdio>
#include <mutex>

namespace OnlineSettings
{
namespace
{
/** The text of a setting file; `fallback` when it is missing or unreadable. Nothing is created:
    the settings stay absent until the user (or the settings page) writes them. */
juce::String settingText (const char* name, const juce::String& fallback)
{
    const auto file = UserDataFolder::root().getChildFile (name);
    if (! file.existsAsFile())
        return fallback;
    juce::String text;
    if (! BoundedFileRead::readText (file, AppData::maxFileBytes, text, nullptr))
        return fallback;
    return text;
}

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

std::function<void (const juce::String&)>& logSink()
{
    static std::function<void (const juce::String&)> sink;
    return sink;
}

bool writeSwitch (const char* name, bool on)
{
    return writeAppDataFile (AppData::instrument, name, on ? "1" : "0", AppDataWriteFailure::callback());
}
} // namespace

void log (const juce::String& line)
{
    // The sink is copied under the lock and called after its release, so a sink may itself call
    // log or setLogSink without deadlock. A sink being replaced can still receive a line already
    // under way.
    std::function<void (const juce::String&)> sink;
    {
        const std::lock_guard<std::mutex> lock (sinkMutex());
        sink = logSink();
    }
    if (sink)
        sink (line);
    else
    {
        std::fprintf (stderr, "%s\n", line.toRawUTF8());
        std::fflush (stderr);
    }
}

void setLogSink (std::function<void (const juce::String&)> sink)
{
    const std::lock_guard<std::mutex> lock (sinkMutex());
    logSink() = std::move (sink);
}

juce::String serviceAddress()
{
    const auto text = settingText (serviceAddressFile, {}).trim();
    const juce::URL url (text);
    // The ends are already trimmed, so white space found here lies inside the address and makes it
    // unusable.
    if (! text.startsWithIgnoreCase ("https://") || url.getDomain().isEmpty() || text.containsAnyOf (" \t\r\n"))
        return {};
    return text;
}

juce::String requestHeaderText() { return settingText (requestHeaderFile, {}); }

juce::File trustedCertificates()
{
    const auto path = settingText (trustedCertificatesFile, {}).trim();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    return file.existsAsFile() ? file : juce::File();
}

juce::String productText()
{
    return settingText (productTextFile, defaultProductText).removeCharacters ("\n");
}

juce::String errorMessageText()
{
    juce::String text;
    (void) readAppDataFile (text, AppData::instrument, errorMessageFile, "-1");
    return text;
}

// A missing or empty file, or any text other than "0", leaves the check on.
bool updateCheckEnabled() { return settingText (updateCheckSwitchFile, "1").trim() != "0"; }
bool diagnosticsEnabled() { return UsageCounterFiles::storingAllowed(); }
bool setUpdateCheckEnabled (bool on) { return writeSwitch (updateCheckSwitchFile, on); }
bool setDiagnosticsEnabled (bool on) { return writeSwitch (UsageCounterFiles::diagnosticsSwitchFileName, on); }

juce::String sanitised (const juce::String& text, int maxChars)
{
    juce::String out;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Only characters written to out count towards the limit, and the dots come on top of it:
        // with maxChars 3, "abc" stays whole and "abcd" becomes "abc...".
        if (count == maxChars)
            return out + "...";
        // Besides control characters this catches line and paragraph separators and the marks that
        // change text direction, which could make a log line read in another order.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
            || (c >= 0x2066 && c <= 0x2069))
        {
            if (c == '\n' || c == '\r' || c == '\t')
            {
                out += ' ';
                ++count;
            }
            continue;
        }
        out += c;
        ++count;
    }
    return out;
}
} // namespace OnlineSettings
