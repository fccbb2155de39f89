// Both layouts written by the writer read back bit-exact through every read path of the
// sample object; the RIFF side is cross-checked with libsndfile in both directions.

#include "DFD/DFDSample.h"
#include "QrmException.h"
#include "SampleTestData.h"
#include "TempDir.h"
#include "Wav24/Wav24FileHandleManager.h"

#include <gtest/gtest.h>

#if GORVANTH_HAVE_SNDFILE
#include <sndfile.h>
#endif

using qrm::DFDSample;
using qrm::SampleFileFormat;
using qrm::SampleFileWriter;

namespace
{
juce::File fileIn (const gvn::test::TempDir& dir, const std::string& name)
{
    return juce::File (juce::String (dir.file (name)));
}

class SampleFormats : public ::testing::TestWithParam<SampleFileFormat>
{
protected:
    gvn::test::TempDir dir;
};

void expectAllViewsMatch (const DFDSample& sample, const std::vector<int32_t>& expected, int64_t firstFrame)
{
    const int n = sample.getPreloadLength();
    ASSERT_LE (firstFrame + n, (int64_t) expected.size());

    std::vector<float> floats ((size_t) n + 4, 99.0f);
    float* fout = floats.data();
    int64_t pos = 0;
    unsigned count = (unsigned) n + 4;   // asks for more than the preload holds
    EXPECT_EQ (sample.readFloat (fout, pos, count), n);
    EXPECT_EQ (pos, n);
    EXPECT_EQ (count, 4u);
    EXPECT_EQ (fout, floats.data() + n);

    std::vector<int32_t> ints ((size_t) n);
    int32_t* iout = ints.data();
    int64_t ipos = 0;
    int icount = n;
    EXPECT_EQ (sample.readInt (iout, ipos, icount), n);

    std::vector<uint8_t> raw ((size_t) n * 3);
    uint8_t* rout = raw.data();
    int64_t rpos = 0;
    int rcount = n;
    EXPECT_EQ (sample.readRaw (rout, rpos, rcount), n);
    EXPECT_EQ (rout, raw.data() + raw.size());

    for (int i = 0; i < n; ++i)
    {
        const auto v = expected[(size_t) (firstFrame + i)];
        ASSERT_EQ (ints[(size_t) i], v) << "frame " << i;
        ASSERT_EQ (floats[(size_t) i], gvn::test::floatOf (v)) << "frame " << i;
        ASSERT_EQ (raw[(size_t) i * 3 + 0], (uint8_t) (v & 0xff));
        ASSERT_EQ (raw[(size_t) i * 3 + 1], (uint8_t) ((v >> 8) & 0xff));
        ASSERT_EQ (raw[(size_t) i * 3 + 2], (uint8_t) ((v >> 16) & 0xff));
    }
}

std::vector<int32_t> directRead (const DFDSample& sample, int64_t first, int64_t count, qrm::impl::ReadStatus& status)
{
    std::vector<uint8_t> bytes ((size_t) count * 3);
    int64_t got = 0;
    status = sample.readFrames (first, count, bytes.data(), &got);
    std::vector<int32_t> values ((size_t) got);
    for (int64_t i = 0; i < got; ++i)
        values[(size_t) i] = qrm::Sample24::toInt (bytes.data() + i * 3);
    return values;
}
} // namespace

TEST_P (SampleFormats, RampReadsBackBitExactThroughEveryPath)
{
    const auto ramp = gvn::test::ramp24 (40000);
    const auto file = fileIn (dir, "ramp." + gvn::test::formatName (GetParam()));
    ASSERT_TRUE (SampleFileWriter::writeFile (file, GetParam(), ramp).wasOk());

    // Whole file, small preload: preload views and the direct read.
    DFDSample whole (file, 0, -1, 3000, -1);
    EXPECT_EQ (whole.getLengthFrames(), 40000);
    EXPECT_EQ (whole.getPreloadLength(), (3000 + 18000) / 3);
    EXPECT_EQ (whole.getFileOffset(), GetParam() == SampleFileFormat::qrms ? 63 : 44);
    expectAllViewsMatch (whole, ramp, 0);

    qrm::impl::ReadStatus status;
    EXPECT_EQ (directRead (whole, 0, 40000, status), ramp);
    EXPECT_EQ (status, qrm::impl::ReadStatus::endOfData);   // ends exactly on the last frame

    const auto middle = directRead (whole, 1000, 500, status);
    EXPECT_EQ (status, qrm::impl::ReadStatus::delivered);
    EXPECT_EQ (middle, std::vector<int32_t> (ramp.begin() + 1000, ramp.begin() + 1500));

    const auto tail = directRead (whole, 39990, 50, status);
    EXPECT_EQ (status, qrm::impl::ReadStatus::endOfData);
    EXPECT_EQ (tail.size(), 10u);

    // A region of a merged file: preload and direct read start at the region's frame 0.
    DFDSample region (file, 12345, 2000, 0, -1);
    EXPECT_EQ (region.getPreloadLength(), 2000);   // shorter than the preload size
    expectAllViewsMatch (region, ramp, 12345);
    EXPECT_EQ (region.getFileOffset(), whole.getFileOffset() + 12345 * 3);
}

TEST_P (SampleFormats, LoopingRegionWrapsInDirectReads)
{
    const auto ramp = gvn::test::ramp24 (5000);
    const auto file = fileIn (dir, "loop." + gvn::test::formatName (GetParam()));
    ASSERT_TRUE (SampleFileWriter::writeFile (file, GetParam(), ramp).wasOk());

    // Frames 100..1099 of the data, looping from its frame 600.
    DFDSample looped (file, 100, 1000, 0, 600);
    EXPECT_TRUE (looped.isLooping());
    EXPECT_EQ (looped.getLoopStartBytes(), 1800);
    EXPECT_EQ (looped.getPreloadLength(), 1000);   // never more than the sample

    qrm::impl::ReadStatus status;
    const auto frames = directRead (looped, 0, 3000, status);
    ASSERT_EQ (frames.size(), 3000u);
    EXPECT_EQ (status, qrm::impl::ReadStatus::delivered);
    for (int64_t i = 0; i < 3000; ++i)
    {
        const int64_t mapped = i < 1000 ? i : 600 + (i - 600) % 400;
        ASSERT_EQ (frames[(size_t) i], ramp[(size_t) (100 + mapped)]) << "frame " << i;
    }

    // Extreme first frames: a loop maps any index, the rest is checked without overflow (UBSan).
    DFDSample plain (file, 100, 1000, 0, -1);
    struct Row { const DFDSample* sample; int64_t first, count; qrm::impl::ReadStatus status; int64_t delivered; };
    const Row rows[] = {
        { &plain, INT64_MAX, 4, qrm::impl::ReadStatus::endOfData, 0 },
        { &plain, INT64_MAX / 3 + 1, 4, qrm::impl::ReadStatus::endOfData, 0 },
        { &plain, INT64_MIN, 4, qrm::impl::ReadStatus::failure, 0 },
        { &plain, -1, 4, qrm::impl::ReadStatus::failure, 0 },
        { &looped, INT64_MAX - 2, 4, qrm::impl::ReadStatus::delivered, 2 },
        { &looped, INT64_MAX / 3 + 1, 4, qrm::impl::ReadStatus::delivered, 4 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "first " << r.first << " count " << r.count);
        std::vector<uint8_t> bytes (64 * 3);
        int64_t delivered = -1;
        const auto got = r.sample->readFrames (r.first, r.count, bytes.data(), &delivered);
        EXPECT_EQ (got, r.status);
        EXPECT_EQ (delivered, r.delivered);
    }
    std::vector<uint8_t> bytes (8 * 3);
    int64_t delivered = -1;
    // A count far larger than the buffer is never asked for in practice; with a first frame two
    // before the end only two frames exist, so the huge count must stop there without overflow.
    EXPECT_EQ (plain.readFrames (998, INT64_MAX, bytes.data(), &delivered), qrm::impl::ReadStatus::endOfData);
    EXPECT_EQ (delivered, 2);
}

TEST_P (SampleFormats, TinySamplesAndPreloadSizes)
{
    const auto ramp = gvn::test::ramp24 (10);
    const auto file = fileIn (dir, "tiny." + gvn::test::formatName (GetParam()));
    ASSERT_TRUE (SampleFileWriter::writeFile (file, GetParam(), ramp).wasOk());

    DFDSample tiny (file, 0, -1, 300 * 1024, -1);
    EXPECT_EQ (tiny.getPreloadLength(), 10);
    expectAllViewsMatch (tiny, ramp, 0);

    DFDSample empty (file, 10, -1, 31 * 1024, -1);   // starts at the end: an empty sample
    EXPECT_EQ (empty.getLengthFrames(), 0);
    EXPECT_EQ (empty.getPreloadLength(), 0);

    // Negative positions and counts deliver nothing and move nothing.
    float f[4];
    float* out = f;
    int64_t pos = -2;
    unsigned count = 4;
    EXPECT_EQ (tiny.readFloat (out, pos, count), 0);
    EXPECT_EQ (pos, -2);
}

TEST_P (SampleFormats, ReplacedFileMakesDirectReadsFail)
{
    const auto ramp = gvn::test::ramp24 (20000);
    const auto file = fileIn (dir, "replaced." + gvn::test::formatName (GetParam()));
    ASSERT_TRUE (SampleFileWriter::writeFile (file, GetParam(), ramp).wasOk());
    DFDSample sample (file, 0, -1, 0, -1);

    ASSERT_TRUE (file.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() + 10000)));
    qrm::impl::ReadStatus status;
    EXPECT_TRUE (directRead (sample, 0, 100, status).empty());
    EXPECT_EQ (status, qrm::impl::ReadStatus::failure);
}

INSTANTIATE_TEST_SUITE_P (BothLayouts, SampleFormats, ::testing::ValuesIn (gvn::test::allFormats()),
                          [] (const auto& info) { return gvn::test::formatName (info.param); });

// The block conversion against the frame-by-frame one: every run length around its step of four
// frames, every start, the extreme values and bytes right up to the end of the frames.
TEST (SampleFrames, BlockConversionToFloatsMatchesFrameByFrame)
{
    std::vector<int32_t> values { 0, 1, -1, 0x7fffff, -0x800000, 0x123456, -0x654321, 0x000100, -256 };
    for (int i = 0; i < 60; ++i)
        values.push_back ((int32_t) ((uint32_t) (i * 2654435761u) >> 8) - 0x800000);
    std::vector<uint8_t> bytes (values.size() * 3);
    for (size_t i = 0; i < values.size(); ++i)
        qrm::Sample24::store (values[i], bytes.data() + i * 3);

    for (int start = 0; start < 8; ++start)
        for (int n = 0; start + n <= (int) values.size(); ++n)
        {
            // The frames end exactly where the buffer ends, so a read past them would be caught
            // by the sanitizers.
            std::vector<uint8_t> exact (bytes.begin() + start * 3, bytes.begin() + (start + n) * 3);
            std::vector<float> out ((size_t) n + 1, 7.0f);
            qrm::Sample24::toFloats (exact.data(), out.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (out[(size_t) i], gvn::test::floatOf (values[(size_t) (start + i)])) << "start " << start << ", n " << n << ", frame " << i;
                ASSERT_EQ (out[(size_t) i], qrm::Sample24::toFloat (exact.data() + i * 3));
            }
            ASSERT_EQ (out[(size_t) n], 7.0f) << "start " << start << ", n " << n;   // nothing written past the frames
        }
}

TEST (SampleFileWriter, LayoutsAreByteExact)
{
    SampleFileWriter writer;
    EXPECT_EQ (writer.addSample ({ -8388608, 8388607, 1 }), 0);
    EXPECT_EQ (writer.addSample ({ -1 }), 3);
    EXPECT_EQ (writer.addSample ({ 8388608 }), -1);   // out of range: refused, nothing added
    EXPECT_EQ (writer.getNumFrames(), 4);

    const auto qrms = writer.toBytes (SampleFileFormat::qrms);
    ASSERT_EQ (qrms.getSize(), 63u + 12u);
    const auto* q = static_cast<const uint8_t*> (qrms.getData());
    EXPECT_EQ (std::string ((const char*) q, 4), "QRMS");
    EXPECT_EQ (q[4], 12);
    for (int i = 5; i < 63; ++i)
        EXPECT_EQ (q[i], 0) << i;
    const uint8_t data[] = { 0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0x01, 0x00, 0x00, 0xff, 0xff, 0xff };
    EXPECT_EQ (std::memcmp (q + 63, data, sizeof (data)), 0);

    // 12 data bytes: even, no pad byte; RIFF size = 36 + 12.
    const auto riff = writer.toBytes (SampleFileFormat::riff);
    ASSERT_EQ (riff.getSize(), 44u + 12u);
    const auto* r = static_cast<const uint8_t*> (riff.getData());
    EXPECT_EQ (std::string ((const char*) r, 4), "RIFF");
    EXPECT_EQ (r[4], 48);
    EXPECT_EQ (std::string ((const char*) r + 36, 4), "data");
    EXPECT_EQ (std::memcmp (r + 44, data, sizeof (data)), 0);

    // An odd data size gets the RIFF pad byte.
    SampleFileWriter odd;
    odd.addSample ({ 5 });
    const auto oddRiff = odd.toBytes (SampleFileFormat::riff);
    EXPECT_EQ (oddRiff.getSize(), 44u + 3u + 1u);
    EXPECT_EQ (static_cast<const uint8_t*> (oddRiff.getData())[4], 36 + 3 + 1);
}

TEST (SampleFileWriter, FailedWriteKeepsTheOldFile)
{
    gvn::test::TempDir dir;
    const auto file = fileIn (dir, "keep.wav");
    ASSERT_TRUE (SampleFileWriter::writeFile (file, SampleFileFormat::riff, { 1, 2, 3 }).wasOk());
    const auto before = file.loadFileAsString();

    EXPECT_FALSE (SampleFileWriter::writeFile (file, SampleFileFormat::riff, { 1, 99999999 }).wasOk());
    const auto missingFolder = fileIn (dir, "no/such/folder/x.wav");
    EXPECT_FALSE (SampleFileWriter::writeFile (missingFolder, SampleFileFormat::qrms, { 1 }).wasOk());
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (juce::File (juce::String (dir.path().string())).getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

#if GORVANTH_HAVE_SNDFILE
TEST (SampleFileWriter, RiffAgreesWithLibsndfile)
{
    gvn::test::TempDir dir;
    const auto ramp = gvn::test::ramp24 (7001);   // odd byte count: exercises the pad byte

    // Ours -> libsndfile.
    const auto ours = fileIn (dir, "ours.wav");
    ASSERT_TRUE (SampleFileWriter::writeFile (ours, SampleFileFormat::riff, ramp, 48000).wasOk());
    SF_INFO info {};
    SNDFILE* in = sf_open (ours.getFullPathName().toRawUTF8(), SFM_READ, &info);
    ASSERT_NE (in, nullptr) << sf_strerror (nullptr);
    EXPECT_EQ (info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ (info.channels, 1);
    EXPECT_EQ (info.samplerate, 48000);
    ASSERT_EQ (info.frames, (sf_count_t) ramp.size());
    std::vector<int> got (ramp.size());
    EXPECT_EQ (sf_read_int (in, got.data(), (sf_count_t) got.size()), (sf_count_t) got.size());
    sf_close (in);
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ (got[i], (int) ((uint32_t) ramp[i] << 8)) << "frame " << i;

    // libsndfile -> ours (its header carries chunks of its own choosing).
    const auto theirs = fileIn (dir, "theirs.wav");
    SF_INFO outInfo {};
    outInfo.samplerate = 48000;
    outInfo.channels = 1;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* out = sf_open (theirs.getFullPathName().toRawUTF8(), SFM_WRITE, &outInfo);
    ASSERT_NE (out, nullptr) << sf_strerror (nullptr);
    sf_set_string (out, SF_STR_COMMENT, "odd");   // an extra chunk before or after the data
    std::vector<int> shifted (ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i)
        shifted[i] = (int) ((uint32_t) ramp[i] << 8);
    EXPECT_EQ (sf_write_int (out, shifted.data(), (sf_count_t) shifted.size()), (sf_count_t) shifted.size());
    sf_close (out);

    DFDSample sample (theirs, 0, -1, 0, -1);
    ASSERT_EQ (sample.getLengthFrames(), (int64_t) ramp.size());
    qrm::impl::ReadStatus status;
    EXPECT_EQ (directRead (sample, 0, (int64_t) ramp.size(), status), ramp);
    expectAllViewsMatch (sample, ramp, 0);
}
#endif
