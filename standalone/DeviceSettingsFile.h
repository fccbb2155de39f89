#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The standalone application's audio and MIDI device setup on disk ("standalone_settings.txt"):
    one XML document, the device manager's own state ("DEVICESETUP" with its attributes and one
    "MIDIINPUT" child per enabled MIDI input).

    The file is outside input: reading it never trusts its size, its nesting or its values.
    A document that is too large, does not parse, nests deeper than the setup ever does, holds a
    processing instruction or a declaration block, or has another root element counts as no
    saved setup. Values the device manager would take at face value are checked: a sample rate
    that is no number or lies outside 8 kHz..768 kHz and channel masks that are not a short string
    of 0 and 1 are dropped (the device's default applies), the buffer size is clamped to
    16..8192 samples, over-long names and MIDI inputs without a name are dropped. Element names
    are matched without regard to case and come back in the device manager's spelling.

    Writing replaces the file atomically: the new text goes to a temporary file beside it that is
    then renamed over it, so a failed write keeps the previous file. None of this is for the
    audio thread. */
namespace DeviceSettingsFile
{
/** The largest file read (the setup is a few hundred bytes). */
constexpr juce::int64 maxFileBytes = 256 * 1024;

/** Limits the checks apply. */
constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;
constexpr int minBufferSize = 16, maxBufferSize = 8192;
constexpr int maxChannelMaskLength = 256;
constexpr int maxNameLength = 1024;
constexpr int maxMidiInputs = 256;

/** The root element's name, as the device manager writes and reads it. */
inline const char* const rootTag = "DEVICESETUP";

/** The checked setup from a document's text, or null when the text holds no usable setup
    (`why`, when given, then says why). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* why = nullptr);

/** The checked setup stored at `file`, or null when there is none: no file, a folder, too
    large, unreadable or refused by parse(). */
std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::String* why = nullptr);

/** Replaces `file` with the setup (UTF-8, with an XML declaration), or with an empty file when
    `setup` is null (the devices were never chosen explicitly). Creates missing parent folders.
    False when the file could not be written; the previous file is then unchanged. */
bool write (const juce::File& file, const juce::XmlElement* setup);
} // namespace DeviceSettingsFile
