#pragma once

#include "AsyncFileReadManager.h"
#include "DFDSampleReader.h"
#include "SampleTestData.h"
#include "TempDir.h"
#include "Writer/SampleFileWriter.h"

#include <string>
#include <vector>

namespace gvn::test
{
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
