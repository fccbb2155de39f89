#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The settings of the online services, each a one-value file in the per-user folder.

    The project runs no web service of its own: the service address is empty by default, and with
    an empty (or non-HTTPS) address nothing is ever sent. The extra header text and the product
    text are plain settings too; the header text is never logged. The two switches of the settings
    page decide whether the update check runs ("1" by default) and whether diagnostics reports are
    sent ("0" by default: only after the user switched them on). Message thread or the
    connection thread; never the audio thread. */
namespace OnlineSettings
{
/** "https://host[:port]/path" of the service; empty: no service. */
inline constexpr const char* serviceAddressFile = "service_address.txt";
/** Extra request-header lines sent with every post (never logged). */
inline constexpr const char* requestHeaderFile = "service_headers.txt";
/** The path of a PEM file of certificate authorities trusted in place of the system's (a
    self-hosted service with its own authority); empty: the system's authorities. */
inline constexpr const char* trustedCertificatesFile = "service_ca_file.txt";
/** The product identification text of the diagnostics report. */
inline constexpr const char* productTextFile = "product_identification.txt";
/** The error-message file whose text the diagnostics report carries. */
inline constexpr const char* errorMessageFile = "error_message.txt";
/** The update-check switch: "0" turns the check off. */
inline constexpr const char* updateCheckSwitchFile = "check_for_updates.txt";

inline constexpr const char* defaultProductText = "Gorvanth 1.2.1 Linux";

/** The page the update reminder's OK opens: a constant of the program, never a server's text. */
inline constexpr const char* downloadPage = "https://quenmark.com/gorvanth/download";

/** The service address when it is a usable HTTPS address, else empty. */
juce::String serviceAddress();
/** The extra header text ("" by default). */
juce::String requestHeaderText();
/** The extra trusted-certificates file, when one is set and exists. */
juce::File trustedCertificates();
/** The product text with every line break removed. */
juce::String productText();
/** The error-message file's text ("-1" when missing; the file is then created). */
juce::String errorMessageText();

bool updateCheckEnabled();
bool diagnosticsEnabled();
/** Write the switches (false when the file could not be written). */
bool setUpdateCheckEnabled (bool on);
bool setDiagnosticsEnabled (bool on);

/** Writes one line of the online services' log: standard error, or the sink when one is set. */
void log (const juce::String& line);
/** Where log lines go (standard error again when empty); tests and fuzz targets catch them. */
void setLogSink (std::function<void (const juce::String&)> sink);

/** Outside text made fit to log or show: control characters (line breaks, escapes, NUL) become
    spaces or are dropped, and it is cut to `maxChars` characters with "..." after the cut. */
juce::String sanitised (const juce::String& text, int maxChars = 200);
} // namespace OnlineSettings
