// A table of damaged and hostile sample files, each with the exact error it must raise, and
// the unusual-but-valid files that must open.

#include "DFD/DFDSample.h"
#include "QrmException.h"
#include "SampleTestData.h"
#include "TempDir.h"
#include "Wav24/Wav24FileHandleManager.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::string;

// Works by shifts, so the low byte comes first on any host: 48000 (0xBB80) gives 80 BB 00 00.
Bytes le32 (uint32_t v)
{
    return Bytes { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff), (char) ((v >> 24) & 0xff) };
}

Bytes le64 (uint64_t v)
{
    return le32 ((uint32_t) v) + le32 ((uint32_t) (v >> 32));
}

// The size is written as given and not compared with body, so a case can declare 3000 bytes and
// supply 30. No pad byte follows an odd body; cases that want one append it themselves.
Bytes chunk (const char* id, uint32_t size, const Bytes& body = {})
{
    return Bytes (id, 4) + le32 (size) + body;
}

// The default 100 is not worked out from what follows, and the RIFF files in UnusualFiles open
// with it all the same.
Bytes riffHead (uint32_t riffSize = 100)
{
    return "RIFF" + le32 (riffSize) + "WAVE";
}

// The explicit lengths keep the embedded zero bytes, which would otherwise end the strings. The
// fields agree with each other: 48000 frames of 3 bytes make 144000 bytes per second, and 0x18 is
// 24 bits.
Bytes fmt24Mono()
{
    return chunk ("fmt ", 16, Bytes ("\x01\x00\x01\x00", 4) + le32 (48000) + le32 (144000) + Bytes ("\x03\x00\x18\x00", 4));
}

// All bytes are equal, so a frame reads as 0x111111 even from a shifted position; a test of the
// data offset must check the offset itself.
Bytes frames (int n)
{
    return Bytes ((size_t) n * 3, '\x11');
}

// 4 + 8 + 51 bytes place the data at byte 63. A negative length keeps its bit pattern through the
// cast, so -3 is stored as FD followed by seven FF bytes.
Bytes qrmsHead (int64_t length)
{
    return "QRMS" + le64 ((uint64_t) length) + Bytes (51, '\0');
}

// The line number is part of the expected text, so the literals passed here must follow the number
// that Wav24File reports for each check.
std::string fileError (int line, const char* message)
{
    return std::string (message) + " in file:Thalvern/src/Wav24/Wav24File, line:" + std::to_string (line);
}

// Message and line come from the site itself, so region and loop cases follow DFDSampleErrors
// without edits here.
std::string sampleError (const qrm::impl::ErrorSite& site)
{
    return std::string (site.message) + " in file:Thalvern/src/DFD/DFDSample, line:" + std::to_string (site.line);
}

// One file image, the region to open in it and the full error text. The defaults ask for all the
// data (length -1) without a loop (loopStart -1), so a row gives them only when the region or loop
// is what must be refused.
struct MalformedCase
{
    const char* name;
    Bytes bytes;
    std::string error;
    int64_t start = 0, length = -1, loopStart = -1;
};

/** Readable and the same in every build: the case's name in CTest. */
void PrintTo (const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<MalformedCase> malformedCases()
{
    using namespace qrm::impl::Wav24Errors;
    // Several rows sit just past a limit: 31 declared bytes against 30 present, frames 4 + 7 = 11
    // out of 10, or loop start 10 in a 10-frame sample. RiffSizeTruncated is a plain literal that
    // ends at its first zero byte, leaving one byte of the size field. In OddChunkFollowedByJunk
    // the data header stands two bytes after the body, so neither the unpadded position (0) nor
    // the padded one (1) finds it.
    return {
        { "EmptyFile", "", fileError (53, "file read fail!") },
        { "UnknownMagic", "OggS" + Bytes (60, '\0'), fileError (97, "file is not RIFF file!") },
        { "RiffSizeZero", "RIFF" + le32 (0) + "WAVE", fileError (72, "file is strange!") },
        { "RiffSizeTruncated", "RIFF\x10\x00", fileError (72, "file is strange!") },
        { "WaveTagMissing", "RIFF" + le32 (4), fileError (74, "file read fail!") },
        { "NotWave", "RIFF" + le32 (4) + "AVI " + fmt24Mono(), fileError (75, "file is not WAVE file!") },
        { "NoChunks", riffHead(), fileError (93, "bad WAVE file!") },
        { "NoDataChunk", riffHead() + fmt24Mono(), fileError (93, "bad WAVE file!") },
        { "ChunkSizeTruncated", riffHead() + "fmt \x10", fileError (82, "file is strange!") },
        { "ChunkSizeZero", riffHead() + chunk ("JUNK", 0) + chunk ("data", 3, frames (1)), fileError (82, "file is strange!") },
        { "ChunkSizeNegative", riffHead() + chunk ("JUNK", 0xfffffff0u) + chunk ("data", 3, frames (1)), fileError (82, "file is strange!") },
        { "ChunkSkipsPastTheEnd", riffHead() + chunk ("JUNK", 0x7fffffffu) + chunk ("data", 3, frames (1)), fileError (93, "bad WAVE file!") },
        { "DataSizeZero", riffHead() + fmt24Mono() + chunk ("data", 0), fileError (82, "file is strange!") },
        { "DataSizeFour", riffHead() + fmt24Mono() + chunk ("data", 4, Bytes (4, 'x')), fileError (86, "file is not 24bit wav!") },
        { "DataSizeTwo", riffHead() + fmt24Mono() + chunk ("data", 2, Bytes (2, 'x')), fileError (86, "file is not 24bit wav!") },
        { "DataPastTheEnd", riffHead() + fmt24Mono() + chunk ("data", 3000, frames (10)), fileError (88, "data chunk runs past the end of the file!") },
        { "DataHugeSize", riffHead() + fmt24Mono() + chunk ("data", 0x7ffffffeu, frames (10)), fileError (88, "data chunk runs past the end of the file!") },
        { "QrmsLengthNegative", qrmsHead (-3) + frames (10), fileError (60, "sample data runs past the end of the file!") },
        { "QrmsLengthPastTheEnd", qrmsHead (31) + frames (10), fileError (60, "sample data runs past the end of the file!") },
        { "QrmsLengthHuge", qrmsHead (INT64_MAX) + frames (10), fileError (60, "sample data runs past the end of the file!") },
        { "RegionStartsPastTheData", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), 11, -1 },
        { "RegionRunsPastTheData", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), 4, 7 },
        { "RegionNegativeStart", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), -1, 5 },
        { "RegionNegativeLength", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), 0, -5 },
        { "LoopStartAtTheEnd", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::loopOutside), 0, 10, 10 },
        { "LoopStartBelowMinusOne", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::loopOutside), 0, 10, -7 },
        // Extreme catalogue values: refused without signed overflow (run under UBSan).
        { "RegionStartMostNegative", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), INT64_MIN, -1 },
        { "RegionStartMostPositive", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), INT64_MAX, -1 },
        { "RegionLengthMostPositive", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), 3, INT64_MAX },
        { "RegionLengthMostNegative", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::regionOutside), 3, INT64_MIN },
        { "LoopStartMostPositive", qrmsHead (30) + frames (10), sampleError (qrm::DFDSampleErrors::loopOutside), 0, 10, INT64_MAX },
        // An odd chunk whose next position holds no chunk header either way.
        { "OddChunkFollowedByJunk", riffHead() + chunk ("LIST", 3, "abc") + Bytes (2, '\x01') + chunk ("data", 3, frames (1)),
          fileError (93, "bad WAVE file!") },
    };
}

class MalformedFiles : public ::testing::TestWithParam<MalformedCase>
{
};
} // namespace

TEST_P (MalformedFiles, RaiseTheirExactError)
{
    gvn::test::TempDir dir;
    const auto& c = GetParam();
    const juce::File file (juce::String (dir.write ("bad.wav", c.bytes)));
    // The table is shared by the whole process, so the check below compares with a starting count
    // instead of zero.
    const int entriesBefore = qrm::impl::SafeWav24FileHandleManager::getInstance().getNumEntries();

    try
    {
        qrm::DFDSample sample (file, c.start, c.length, 31 * 1024, c.loopStart);
        // Records a failure without leaving the test, so the entry count below is still checked.
        ADD_FAILURE() << "opened without error";
    }
    catch (const qrm::Exception& e)
    {
        EXPECT_EQ (e.getMessage().toStdString(), c.error);
    }

    // A failed open keeps no stream open.
    EXPECT_EQ (qrm::impl::SafeWav24FileHandleManager::getInstance().getNumEntries(), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P (Table, MalformedFiles, ::testing::ValuesIn (malformedCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// A plain TEST, so it does not use the fixture; the parameterised cases are registered under
// Table/MalformedFiles and do not clash with this suite name.
TEST (MalformedFiles, MissingFileAndFolderAreRefused)
{
    gvn::test::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    // Both refusals carry the same text; the line number, 31 or 39, shows which check refused the
    // path.
    for (const auto& [file, line] : { std::pair { folder.getChildFile ("missing.wav"), 31 }, std::pair { folder, 39 } })
    {
        try
        {
            qrm::DFDSample sample (file, 0, -1, 0, -1);
            ADD_FAILURE() << "opened " << file.getFullPathName();
        }
        catch (const qrm::Exception& e)
        {
            EXPECT_EQ (e.getMessage().toStdString(), fileError (line, "file not exises!"));
        }
    }
    EXPECT_EQ (qrm::impl::SafeWav24FileHandleManager::getInstance().getUseCount (folder), 0);
}

TEST (UnusualFiles, OpenAsTwentyFourBitMono)
{
    gvn::test::TempDir dir;

    // "fmt " says 16-bit stereo; the data is still taken as 24-bit mono.
    const Bytes fmtStereo16 = chunk ("fmt ", 16, Bytes ("\x01\x00\x02\x00", 4) + le32 (44100) + le32 (176400) + Bytes ("\x04\x00\x10\x00", 4));
    // An odd-sized chunk followed by its pad byte (standard RIFF) or not (older writers): both
    // layouts are read, before another chunk and right before the data.
    const Bytes oddChunk = chunk ("LIST", 3, "abc") + Bytes (1, '\0');
    // One byte shorter than the padded chunk, 11 against 12, which moves the data: 12 + 12 + 24 +
    // 8 = 56 with the pad, 55 without.
    const Bytes oddChunkNoPad = chunk ("LIST", 3, "abc");
    // A truncated "QRMS" length field reads as an empty sample.
    const std::vector<std::tuple<const char*, Bytes, int64_t, int64_t>> cases {
        { "declared16BitStereo", riffHead() + fmtStereo16 + chunk ("data", 12, frames (4)), 44 + 0, 4 },
        { "oddChunkWithPad", riffHead() + oddChunk + fmt24Mono() + chunk ("data", 9, frames (3)), 12 + 12 + 24 + 8, 3 },
        { "oddChunkWithoutPad", riffHead() + oddChunkNoPad + fmt24Mono() + chunk ("data", 9, frames (3)), 12 + 11 + 24 + 8, 3 },
        { "oddChunkWithPadBeforeData", riffHead() + fmt24Mono() + oddChunk + chunk ("data", 9, frames (3)), 12 + 24 + 12 + 8, 3 },
        { "oddChunkWithoutPadBeforeData", riffHead() + fmt24Mono() + oddChunkNoPad + chunk ("data", 9, frames (3)), 12 + 24 + 11 + 8, 3 },
        { "truncatedQrmsLength", Bytes ("QRMS\x05\x00", 6), 63, 0 },
        { "emptyQrms", qrmsHead (0), 63, 0 },
    };

    for (const auto& [name, bytes, offset, length] : cases)
    {
        SCOPED_TRACE (name);
        // The QRMS images get a .wav name too, so they open only if the layout is chosen by
        // content and not by extension.
        const juce::File file (juce::String (dir.write (std::string (name) + ".wav", bytes)));
        qrm::DFDSample sample (file, 0, -1, 31 * 1024, -1);
        EXPECT_EQ (sample.getWav24File().getDataOffset(), offset);
        // For declared16BitStereo, 12 data bytes count as 4 frames of 3 bytes, where the declared
        // 4-byte frames would give 3.
        EXPECT_EQ (sample.getLengthFrames(), length);
        EXPECT_EQ (sample.getPreloadLength(), length);
        if (length > 0)
        {
            // Sized for the longest case, 4 frames; a longer one needs a larger buffer.
            int32_t values[4] = {};
            int32_t* out = values;
            int64_t pos = 0;
            int count = (int) length;
            sample.readInt (out, pos, count);
            EXPECT_EQ (values[0], 0x111111);
        }
    }
}

// Every refused open, of either layout under either file name a library uses, leaves the
// open-stream table as it found it: no entry for a file nobody holds, and the use count of a
// file whose other samples are open (a bad region in a good merge file) back where it was.
TEST (MalformedFiles, EveryRefusedOpenLeavesTheTableAsItFoundIt)
{
    using qrm::impl::SafeWav24FileHandleManager;
    auto& table = SafeWav24FileHandleManager::getInstance();
    gvn::test::TempDir dir;

    // An open sample of another file keeps one entry in the table throughout.
    const juce::File other (juce::String (dir.write ("other.qrmw", qrmsHead (30) + frames (10))));
    // Has to outlive the loop, since its use count of 1 is checked again after each refused open.
    qrm::DFDSample held (other, 0, -1, 0, -1);

    for (const auto& c : malformedCases())
    {
        for (const char* extension : { ".wav", ".qrmw" })
        {
            SCOPED_TRACE (std::string (c.name) + extension);
            const juce::File file (juce::String (dir.write (std::string (c.name) + extension, c.bytes)));

            // A file that opens (only its region is bad) is also tried while a good sample of it lives.
            std::unique_ptr<qrm::DFDSample> whole;
            // Rows with a damaged header or data size throw here and leave whole null. The region
            // and loop rows open, because the full range of their data is valid.
            try
            {
                whole = std::make_unique<qrm::DFDSample> (file, 0, -1, 0, -1);
            }
            catch (const qrm::Exception&)
            {
            }

            const int entries = table.getNumEntries();
            const int uses = table.getUseCount (file);
            EXPECT_EQ (uses, whole != nullptr ? 1 : 0);
            // In a region or loop row the file itself opens before the region is refused, so the
            // use just taken must be given back: the count has to return to 1, not stay at 2 or
            // fall to 0.
            EXPECT_THROW (qrm::DFDSample (file, c.start, c.length, 31 * 1024, c.loopStart), qrm::Exception);
            EXPECT_EQ (table.getNumEntries(), entries);
            EXPECT_EQ (table.getUseCount (file), uses);
            EXPECT_EQ (table.getUseCount (other), 1);

            // With the good sample gone the count must reach 0; a use kept by the refused open
            // would show here.
            whole.reset();
            EXPECT_EQ (table.getUseCount (file), 0);
        }
    }
    EXPECT_EQ (table.getUseCount (other), 1);
}
