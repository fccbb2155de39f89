// JSON values inside key/value text (the effect chain's state, presets): the bytes arrive as the
// value of one line and are read with getJSON; an object that parses is written back with
// setJSON and must read again.

#include "TSVSerializer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string line ("j\t");
    for (size_t i = 0; i < size; ++i)
        if (data[i] != '\r' && data[i] != '\n' && data[i] != 0)  // one value: no line ends inside
            line += (char) data[i];

    TSVSerializer store;
    if (! store.parseText (line.data(), line.size()))
        std::abort();

    if (auto object = store.getJSON ("j"))
    {
        TSVSerializer written;
        written.setJSON ("j", object.get());
        if (written.getJSON ("j") == nullptr)
            std::abort();
    }
    return 0;
}
