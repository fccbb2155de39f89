// Key/value text from files and hosts: parseText, then every typed read of every entry, and the
// round trip (what was read, written and read again is the same store, byte for byte).

#include "TSVSerializer.h"
#include "Utf8Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    TSVSerializer store;
    store.parseText (data, size);

    const auto text = store.toText();
    TSVSerializer again;
    if (! again.parseText (text.data(), text.size()) || ! again.equals (store) || again.toText() != text)
        std::abort();

    // Every key and value reads back as valid text, whatever bytes came in.
    for (size_t lineStart = 0; lineStart < text.size();)
    {
        const auto tab = text.find ('\t', lineStart);
        const auto end = text.find ('\n', lineStart);
        const auto key = juce::String::fromUTF8 (text.data() + lineStart, (int) (tab - lineStart));
        const auto value = store.getString (key);
        if (! Utf8Text::isValid (value.toRawUTF8()))
            std::abort();
        (void) store.getInt (key, 0);
        (void) store.getJSON (key);
        lineStart = end + 1;
    }
    return 0;
}
