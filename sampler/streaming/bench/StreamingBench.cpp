// Streaming benchmark, run by hand:
//   sampler_streaming_bench [folder]   (default: a fresh folder under /tmp)
//
// 1. Voices: how many readers can stream at once at the default preload (31 kB) and the
//    default 50 ms disk pass, without a single late block, when an audio thread reads every
//    voice in 256-frame blocks at real-time pace (48 kHz); with the page cache warm, then with
//    every file's pages dropped before each run (cold).
// 2. Throughput: bytes per second the disk thread delivers when readers drain their rings as
//    fast as they can, as a ratio to a plain sequential read() of the same files, with the
//    page cache warm and cold (cold: the files' pages dropped with posix_fadvise first).

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "AsyncFileReadManager.h"
#include "DFDSampleReader.h"
#include "Writer/SampleFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int preloadBytes = 31 * 1024;
constexpr int sampleRate = 48000;
constexpr int blockFrames = 256;

std::vector<juce::File> makeFiles (const juce::File& folder, int count, int seconds)
{
    std::vector<juce::File> files;
    std::vector<int32_t> frames ((size_t) sampleRate * (size_t) seconds);
    for (int f = 0; f < count; ++f)
    {
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = (int32_t) (((int64_t) i * 65537 + f * 977) % 16777216) - 8388608;
        auto file = folder.getChildFile ("voice" + juce::String (f) + ".qrms");
        if (! file.existsAsFile())
            qrm::SampleFileWriter::writeFile (file, qrm::SampleFileFormat::qrms, frames);
        files.push_back (file);
    }
    return files;
}

void dropFromCache (const std::vector<juce::File>& files)
{
    for (const auto& f : files)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd >= 0)
        {
            ::fdatasync (fd);
            ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close (fd);
        }
    }
}

// Streams `voices` readers for `seconds` of real time; returns the number of late blocks.
int runVoices (qrm::AsyncFileReadManager& disk, const std::vector<qrm::DFDSample::Ptr>& samples, int voices, double seconds)
{
    std::vector<qrm::DFDSampleReader::Ptr> readers;
    for (int v = 0; v < voices; ++v)
        readers.push_back (new qrm::DFDSampleReader (disk));
    disk.waitForPasses (2, 5000);   // registered, as an engine's voices are long before notes

    for (int v = 0; v < voices; ++v)
        readers[(size_t) v]->setSample (samples[(size_t) v % samples.size()], 0, 0);

    std::vector<float> out (blockFrames);
    int late = 0, failed = 0;
    const auto blockTime = std::chrono::duration<double> ((double) blockFrames / sampleRate);
    const int blocks = (int) (seconds * sampleRate / blockFrames);
    auto next = Clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (auto& r : readers)
        {
            const int status = r->read (out.data(), blockFrames);
            late += status == qrm::DFDSampleReader::dataLate ? 1 : 0;
            failed += status == qrm::DFDSampleReader::diskFailure ? 1 : 0;
            if (status == qrm::DFDSampleReader::ended)
                r->setSample (r->getSample(), 0, 0);
        }
        next += std::chrono::duration_cast<Clock::duration> (blockTime);
        std::this_thread::sleep_until (next);
    }
    readers.clear();
    disk.waitForPasses (2, 5000);
    return late + failed;
}

double diskThreadThroughput (qrm::AsyncFileReadManager& disk, const std::vector<qrm::DFDSample::Ptr>& samples)
{
    std::vector<qrm::DFDSampleReader::Ptr> readers;
    for (size_t i = 0; i < samples.size(); ++i)
        readers.push_back (new qrm::DFDSampleReader (disk));
    disk.waitForPasses (2, 5000);
    disk.setPassInterval (0);

    const auto bytesBefore = disk.getBytesRead();
    const auto start = Clock::now();
    for (size_t i = 0; i < samples.size(); ++i)
        readers[i]->setSample (samples[i], 0, 0);

    std::vector<float> out (48000);
    std::vector<bool> done (readers.size(), false);
    size_t remaining = readers.size();
    while (remaining > 0)
    {
        bool any = false;
        for (size_t i = 0; i < readers.size(); ++i)
        {
            if (done[i])
                continue;
            const int status = readers[i]->read (out.data(), (int) out.size());
            any = any || status == qrm::DFDSampleReader::delivered;
            if (status == qrm::DFDSampleReader::ended || status == qrm::DFDSampleReader::diskFailure)
            {
                done[i] = true;
                --remaining;
            }
        }
        if (! any)
            std::this_thread::yield();
    }
    const double secs = std::chrono::duration<double> (Clock::now() - start).count();
    const auto bytes = disk.getBytesRead() - bytesBefore;
    disk.setPassInterval (50);
    readers.clear();
    disk.waitForPasses (2, 5000);
    return (double) bytes / secs;
}

double plainReadThroughput (const std::vector<juce::File>& files)
{
    std::vector<char> buffer (144000);
    uint64_t bytes = 0;
    const auto start = Clock::now();
    for (const auto& f : files)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0)
            continue;
        for (;;)
        {
            const auto got = ::read (fd, buffer.data(), buffer.size());
            if (got <= 0)
                break;
            bytes += (uint64_t) got;
        }
        ::close (fd);
    }
    return (double) bytes / std::chrono::duration<double> (Clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: sampler_streaming_bench [folder, default a fresh folder under /tmp] [--verbose]\n"); r >= 0)
        return r;
    const juce::File folder = argc > 1 ? juce::File (juce::String (argv[1]))
                                       : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gorvanth-streaming-bench");
    folder.createDirectory();

    const auto files = makeFiles (folder, 64, 8);
    std::vector<qrm::DFDSample::Ptr> samples;
    for (const auto& f : files)
        samples.push_back (new qrm::DFDSample (f, 0, -1, preloadBytes, -1));

    qrm::AsyncFileReadManager::User disk;
    std::printf ("preload %d kB = %d frames, disk pass %d ms, block %d frames\n", preloadBytes / 1024,
                 samples[0]->getPreloadLength(), 50, blockFrames);

    std::printf ("load average: %s\n", juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    for (const bool cold : { false, true })
    {
        int best = 0;
        for (int voices : { 64, 128, 256, 512, 1024, 1536, 2048, 3072, 4096 })
        {
            if (cold)
                dropFromCache (files);   // every file's pages dropped before each run
            const int problems = runVoices (disk.get(), samples, voices, 3.0);
            std::printf ("voices %5d (%s cache): %d late or failed blocks in 3 s\n", voices, cold ? "cold" : "warm", problems);
            std::fflush (stdout);
            if (problems > 0)
                break;
            best = voices;
        }
        std::printf ("voices streaming without late data (%s cache): %d\n\n", cold ? "cold" : "warm", best);
    }

    // Throughput, warm then cold.
    for (const bool cold : { false, true })
    {
        if (cold)
            dropFromCache (files);
        const double thread = diskThreadThroughput (disk.get(), samples);
        if (cold)
            dropFromCache (files);
        const double plain = plainReadThroughput (files);
        std::printf ("%s cache: disk thread %.1f MB/s, plain read() %.1f MB/s, ratio %.3f\n",
                     cold ? "cold" : "warm", thread / 1e6, plain / 1e6, thread / plain);
    }
    samples.clear();
    return 0;
}
