#pragma once

#include "AsyncFileReadManager.h"
#include "DFDSampleReader.h"
#include "TempDir.h"
#include "Writer/SampleFileWriter.h"

#include <string>
#include <vector>

namespace gvn::test
{
/** A 24-bit ramp over the whole range in big odd steps; frame 0 is -0x800000, frame 1 0x7FFFFF. */
std::vector<int32_t> ramp24 (size_t frames, int32_t seed = 0);

/** The float view of a 24-bit value. */
float floatOf (int32_t v);

/** Writes a sample file in a temp folder and returns it. */
juce::File writeSampleFile (const TempDir& dir, const std::string& name, qrm::SampleFileFormat format,
                            const std::vector<int32_t>& frames);

/** Reads `total` frames through a reader in blocks of varying size (seeded), waiting for late
    data, and returns the floats and the status of the last block. */
std::vector<float> streamAll (qrm::DFDSampleReader& reader, int64_t total, int& lastStatus, uint32_t seed = 1);

/** Frames expected from a region (start, length, loop start) of a ramp, as floats. */
std::vector<float> expectedFrames (const std::vector<int32_t>& data, int64_t start, int64_t length,
                                   int64_t loopStart, int64_t from, int64_t count);
} // namespace gvn::test
