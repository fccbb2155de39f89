// The standalone application's device settings file ("standalone_settings.txt"): the bytes are
// read as the file would be, checked and parsed; a setup that comes out must hold only values the
// device manager can take, and must read back the same after being written.
#include "Utf8Text.h"
#include "DeviceSettingsFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    if (! Utf8Text::isValid (text, size))   // what reading the file refuses
        return 0;

    const auto setup = DeviceSettingsFile::parse (juce::String::fromUTF8 (text, (int) size));
    if (setup == nullptr)
        return 0;

    if (setup->getTagName() != DeviceSettingsFile::rootTag)
        std::abort();
    if (setup->hasAttribute ("audioDeviceRate"))
    {
        const auto rate = setup->getDoubleAttribute ("audioDeviceRate");
        if (! std::isfinite (rate) || rate < DeviceSettingsFile::minSampleRate || rate > DeviceSettingsFile::maxSampleRate)
            std::abort();
    }
    if (setup->hasAttribute ("audioDeviceBufferSize"))
    {
        const auto size = setup->getIntAttribute ("audioDeviceBufferSize");
        if (size < DeviceSettingsFile::minBufferSize || size > DeviceSettingsFile::maxBufferSize)
            std::abort();
    }
    for (auto* child : setup->getChildIterator())
        if (child->getTagName() != "MIDIINPUT" || child->getStringAttribute ("name").isEmpty())
            std::abort();

    // Every attribute is there once: a second one would escape the checks above.
    for (auto* element : { setup.get(), setup->getFirstChildElement() })
        for (int i = 0; element != nullptr && i < element->getNumAttributes(); ++i)
            for (int j = i + 1; j < element->getNumAttributes(); ++j)
                if (element->getAttributeName (i).equalsIgnoreCase (element->getAttributeName (j)))
                    std::abort();

    // What is written comes back as it was.
    const auto again = DeviceSettingsFile::parse (setup->toString());
    if (again == nullptr || ! again->isEquivalentTo (setup.get(), false))
        std::abort();
    return 0;
}
