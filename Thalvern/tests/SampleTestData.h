#pragma once

#include "Writer/SampleFileWriter.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gvn::test
{
/** A 24-bit ramp that walks the whole value range in big odd steps and holds both extremes:
    frame 0 is -0x800000 (0x800000 as stored), frame 1 is 0x7FFFFF. */
inline std::vector<int32_t> ramp24 (size_t frames, int32_t seed = 0)
{
    std::vector<int32_t> v (frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = (int32_t) ((((int64_t) i + seed) * 65537 + 4099) % 16777216) - 8388608;
    if (frames > 0)
        v[0] = -8388608;
    if (frames > 1)
        v[1] = 8388607;
    return v;
}

/** The float view of a 24-bit value. */
inline float floatOf (int32_t v)
{
    return (float) (int32_t) ((uint32_t) v << 8) * (1.0f / 2147483648.0f);
}

/** Both layouts, for table-driven tests. */
inline const std::vector<qrm::SampleFileFormat>& allFormats()
{
    static const std::vector<qrm::SampleFileFormat> formats { qrm::SampleFileFormat::qrms, qrm::SampleFileFormat::riff };
    return formats;
}

inline std::string formatName (qrm::SampleFileFormat f)
{
    return f == qrm::SampleFileFormat::qrms ? "qrms" : "riff";
}
} // namespace gvn::test

namespace qrm
{
/** Readable and the same in every build: the layout's name in CTest. */
inline void PrintTo (SampleFileFormat f, std::ostream* os)
{
    *os << gvn::test::formatName (f);
}
} // namespace qrm
