// The user's chord mapping file ("chords_mapping"): the text is read line by line into the chord
// dictionary, then every record it holds is looked up by its own key.

#include "chords/BarChordDict.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto dict = std::make_unique<BarChordDict> (BarChordDict::EmptyTag {});
    dict->parseText (std::string_view (reinterpret_cast<const char*> (data), size));

    for (int i = 0; i < dict->numRecords(); ++i)
        if (dict->find (dict->record (i).key) == nullptr)
            std::abort();
    return 0;
}
