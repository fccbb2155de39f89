#include "DeviceSettingsFile.h"

#include "AtomicFileSave.h"
#include "XmlStartTag.h"

namespace DeviceSettingsFile
{
namespace
{
// The setup is two levels deep (root, MIDI inputs); anything deeper is not one, and JUCE's reader
// descends one call per level, so a damaged file nested very deep would exhaust the stack.
constexpr int maxDepth = 4;

bool refuse (juce::String* why, const juce::String& reason)
{
    if (why != nullptr)
        *why = reason;
    return false;
}

/** Checks what JUCE's XML reader must never see: a processing instruction after the leading
    declaration (its reader loops forever on one inside an element followed by text),
    declaration blocks, comments and CDATA (the device manager writes none), and nesting deeper
    than maxDepth. */
bool isPlainShallowXml (const juce::String& text, juce::String* why)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    if (p.compareUpTo (juce::CharPointer_ASCII ("<?xml"), 5) == 0)
    {
        const auto end = p.indexOf (juce::CharPointer_ASCII ("?>"));
        if (end < 0)
            return refuse (why, "unterminated XML declaration");
        p += end + 2;
    }

    int depth = 0;
    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        const auto next = p[1];
        if (next == '?')
            return refuse (why, "processing instruction");
        if (next == '!')
            return refuse (why, "declaration, comment or CDATA block");

        if (next == '/')
        {
            --depth;
            ++p;
            continue;
        }

        // A start tag: find its end outside quoted attribute values.
        ++p;
        if (! skipToEndOfStartTag (p) && ++depth > maxDepth)
            return refuse (why, "nested deeper than a device setup");
    }
    return true;
}

bool isNumberText (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789.eE+-") && s.containsAnyOf ("0123456789");
}

bool isIntegerText (const juce::String& s)
{
    const auto digits = s.startsWithChar ('-') ? s.substring (1) : s;
    return digits.isNotEmpty() && digits.length() <= 18 && digits.containsOnly ("0123456789");
}

void checkRootAttributes (juce::XmlElement& setup)
{
    for (int i = setup.getNumAttributes(); --i >= 0;)
    {
        const auto name = setup.getAttributeName (i);
        if (setup.getAttributeValue (i).length() > maxNameLength)
            setup.removeAttribute (name);
    }

    if (setup.hasAttribute ("audioDeviceRate"))
    {
        const auto text = setup.getStringAttribute ("audioDeviceRate").trim();
        const auto rate = text.getDoubleValue();
        if (! isNumberText (text) || ! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
            setup.removeAttribute ("audioDeviceRate");
    }

    if (setup.hasAttribute ("audioDeviceBufferSize"))
    {
        const auto text = setup.getStringAttribute ("audioDeviceBufferSize").trim();
        if (! isIntegerText (text))
            setup.removeAttribute ("audioDeviceBufferSize");
        else
            setup.setAttribute ("audioDeviceBufferSize",
                                (int) juce::jlimit ((juce::int64) minBufferSize, (juce::int64) maxBufferSize, text.getLargeIntValue()));
    }

    for (auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
    {
        if (! setup.hasAttribute (mask))
            continue;
        const auto text = setup.getStringAttribute (mask);
        if (text.isEmpty() || text.length() > maxChannelMaskLength || ! text.containsOnly ("01"))
            setup.removeAttribute (mask);
    }
}

void checkChildren (juce::XmlElement& setup)
{
    int midiInputs = 0;
    for (auto* child = setup.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        bool keep = child->getTagName().equalsIgnoreCase ("MIDIINPUT") && ++midiInputs <= maxMidiInputs;
        if (keep)
        {
            child->setTagName ("MIDIINPUT");
            for (int i = child->getNumAttributes(); --i >= 0;)
                if (child->getAttributeValue (i).length() > maxNameLength)
                    child->removeAttribute (child->getAttributeName (i));
            child->deleteAllChildElements();
            keep = child->getStringAttribute ("name").isNotEmpty();
        }
        if (! keep)
            setup.removeChildElement (child, true);
        child = next;
    }
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* why)
{
    if (! isPlainShallowXml (text, why))
        return {};

    juce::XmlDocument document (text);
    auto setup = document.getDocumentElement();
    if (setup == nullptr)
    {
        refuse (why, "not XML: " + document.getLastParseError());
        return {};
    }
    if (! setup->getTagName().equalsIgnoreCase (rootTag))
    {
        refuse (why, "the root element is not " + juce::String (rootTag));
        return {};
    }

    setup->setTagName (rootTag);
    checkRootAttributes (*setup);
    checkChildren (*setup);
    return setup;
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::String* why)
{
    if (file == juce::File() || ! file.existsAsFile())
    {
        refuse (why, "no file");
        return {};
    }
    if (file.getSize() > maxFileBytes)
    {
        refuse (why, "larger than " + juce::String (maxFileBytes) + " bytes");
        return {};
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxFileBytes)
    {
        refuse (why, "cannot be read");
        return {};
    }
    const auto* data = static_cast<const char*> (bytes.getData());
    if (! juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize()))
    {
        refuse (why, "not UTF-8 text");
        return {};
    }
    return parse (juce::String::fromUTF8 (data, (int) bytes.getSize()), why);
}

bool write (const juce::File& file, const juce::XmlElement* setup)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::String text;
    if (setup != nullptr)
    {
        juce::XmlElement::TextFormat format;   // XML declaration with UTF-8, no DTD, one element per line
        text = setup->toString (format);
    }
    return AtomicFileSave::saveText (file, text).ok();
}
} // namespace DeviceSettingsFile
