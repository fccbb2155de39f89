// A translation file: the text goes to the translation table's parser, then the table is copied,
// merged and asked for a few keys, and the input is also read through the typed stream readers
// (lines, zero-terminated strings, compressed integers).

#include <ostrel/InputStream.h>
#include <ostrel/LocalisedStrings.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    ostrel::LocalisedStrings table (ostrel::String (text.c_str()));
    ostrel::LocalisedStrings copy (table);
    copy.addStrings (table);
    copy.setFallback (new ostrel::LocalisedStrings (table));
    (void) copy.translate (ostrel::String ("hello"));
    (void) copy.translate (ostrel::String (""), ostrel::String ("none"));

    ostrel::MemoryInputStream in (data, size, false);
    while (! in.isExhausted())
    {
        (void) in.readCompressedInt();
        (void) in.readNextLine();
        (void) in.readString();
        (void) in.readDoubleBigEndian();
    }
    return 0;
}
