// The strict readers of outside text: the XML check that runs before JUCE's reader (a text it
// passes must then parse, in one pass), and the number readers (an integer they take is the one
// the text spells; a decimal they take has at most three exponent digits and reads without
// overflow). The input is tried whole as XML and, line by line, as numbers.

#include "NumberText.h"
#include "PlainXml.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto decoded = Utf8Text::toString (text, size);
    if (! decoded)
        return 0;
    const auto& whole = *decoded;

    juce::String why;
    const bool plain = PlainXml::check (whole, 8, &why);
    if (plain == why.isNotEmpty())
        std::abort();
    if (plain && PlainXml::parse (whole, 8) == nullptr)
        std::abort();   // the check passed what JUCE's reader refuses: the two disagree

    for (const auto& line : juce::StringArray::fromLines (whole))
    {
        int v = 0;
        const auto bytes = line.toStdString();
        if (NumberText::readInt32 (std::string_view (bytes), v))
        {
            errno = 0;
            char* end = nullptr;
            const long long reference = std::strtoll (bytes.c_str(), &end, 10);
            if (errno != 0 || *end != 0 || reference != v || bytes.empty() || bytes[0] == ' ')
                std::abort();
        }
        double d = 0.0;
        if (NumberText::readDouble (line, d) && (d != d || line.length() > (int) NumberText::maxNumberLength))
            std::abort();
    }
    return 0;
}
