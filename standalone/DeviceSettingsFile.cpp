/*
 * Turns stored text into a checked XML tree and writes such a tree back. Reading goes through a
 * size-capped file read, then the parser with its depth limit, then the root's attributes and last
 * its children; both checking passes edit the tree in place. A failure of the document as a whole
 * gives null and a reason, while a bad single value is only removed or clamped, so the rest of the
 * setup survives.
 */
#include "DeviceSettingsFile.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "NumberText.h"
#include "PlainXml.h"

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

bool isIntegerText (const juce::String& s)
{
    const auto digits = s.startsWithChar ('-') ? s.substring (1) : s;
    // Eighteen digits always fit a 64-bit integer, so the later conversion cannot overflow. A lone
    // "-" leaves no digits and fails.
    return digits.isNotEmpty() && digits.length() <= 18 && digits.containsOnly ("0123456789");
}

void checkRootAttributes (juce::XmlElement& setup)
{
    // Runs from the last attribute down, because removing one shifts those after it.
    for (int i = setup.getNumAttributes(); --i >= 0;)
    {
        const auto name = setup.getAttributeName (i);
        if (setup.getAttributeValue (i).length() > maxNameLength)
            setup.removeAttribute (name);
    }

    if (setup.hasAttribute ("audioDeviceRate"))
    {
        double rate = 0.0;
        // The finite test is needed for NaN, which would pass both range comparisons.
        if (! NumberText::readDouble (setup.getStringAttribute ("audioDeviceRate").trim(), rate)
            || ! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
            setup.removeAttribute ("audioDeviceRate");
    }

    // The clamp works on 64 bits before the cast to int: 4294967808 becomes 8192, where casting
    // first would wrap it to 512. A value of -5 becomes 16, and text that is no integer is
    // dropped.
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
        // Fetched first, since the removal below deletes the child.
        auto* next = child->getNextElement();
        // The count rises only for matching tags, and an input dropped later for its missing name
        // still uses up one place.
        bool keep = child->getTagName().equalsIgnoreCase ("MIDIINPUT") && ++midiInputs <= maxMidiInputs;
        if (keep)
        {
            child->setTagName ("MIDIINPUT");
            for (int i = child->getNumAttributes(); --i >= 0;)
                if (child->getAttributeValue (i).length() > maxNameLength)
                    child->removeAttribute (child->getAttributeName (i));
            child->deleteAllChildElements();
            // Comes after the length check, so an input whose name was too long has none left and
            // is dropped as well.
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
    // A repeated attribute is refused with the rest: the checks below look at one of them only.
    auto setup = PlainXml::parse (text, maxDepth, why);
    if (setup == nullptr)
        return {};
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
    juce::String text, message;
    // The empty path is tested first, so no read is tried and `message` is used only for a failed
    // read.
    if (file == juce::File() || ! BoundedFileRead::readText (file, (size_t) maxFileBytes, text, &message))
    {
        refuse (why, file == juce::File() ? juce::String ("no file") : message);
        return {};
    }
    return parse (text, why);
}

bool write (const juce::File& file, const juce::XmlElement* setup)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    // Stays empty for a null setup, which makes the save below store an empty file.
    juce::String text;
    if (setup != nullptr)
    {
        juce::XmlElement::TextFormat format;   // XML declaration with UTF-8, no DTD, one element per line
        text = setup->toString (format);
    }
    return AtomicFileSave::saveText (file, text).ok();
}
} // namespace DeviceSettingsFile
