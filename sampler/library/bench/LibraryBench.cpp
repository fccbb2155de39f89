// sampler_library_bench: how long the sample library takes to load, cold (page cache dropped with
// posix_fadvise) and warm, and how much resident memory each loaded sample costs. The peer run
// reads exactly the same preload bytes with plain pread calls, on the same files.
//
//   sampler_library_bench [--size tiny|small|large] [--dir LIBRARY] [--runs N] [--preload-kb K]
//
// Without --dir a library of the given size is generated into a temp folder first (large: 1-2 GB).
#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "MakeLib.h"
#include "SamplePatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

long residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf (_SC_PAGESIZE);
}

/** Drops the folder's files from the page cache (clean pages only; needs no privileges). */
void dropCache (const juce::File& folder)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }
}

struct Span
{
    juce::String path;
    juce::int64 offset, bytes;
};

struct LoadResult
{
    double ms = 0;
    long residentDelta = 0;
    int samples = 0;
    std::vector<Span> spans;
};

LoadResult loadOnce (const juce::File& folder, int preloadBytes, bool keepSpans)
{
    LoadResult r;
    const long before = residentBytes();
    SamplePatch::Ptr patch = new SamplePatch();
    std::atomic<std::int32_t> stop { 0 }, counter { 0 };
    std::atomic<float> progress { 0 };
    const double start = nowMs();
    patch->loadCatalogue (folder.getFullPathName(), preloadBytes, stop, counter, progress);
    r.ms = nowMs() - start;
    r.residentDelta = residentBytes() - before;
    r.samples = (int) patch->loadState->records.size();
    if (keepSpans)
        for (const auto& rec : patch->loadState->records)
            if (rec.sample != nullptr)
                r.spans.push_back ({ rec.sample->getFile().getFullPathName(), rec.sample->getFileOffset(),
                                     (juce::int64) rec.sample->getPreloadLength() * 3 });
    return r;
}

/** The peer: the same preload bytes read with pread, one open file per merge file. */
double readSpans (const std::vector<Span>& spans)
{
    const double start = nowMs();
    std::vector<char> buffer;
    juce::String openPath;
    int fd = -1;
    for (const auto& s : spans)
    {
        if (s.path != openPath)
        {
            if (fd >= 0)
                ::close (fd);
            fd = ::open (s.path.toRawUTF8(), O_RDONLY);
            openPath = s.path;
        }
        buffer.resize ((size_t) s.bytes);
        if (fd >= 0 && ::pread (fd, buffer.data(), buffer.size(), (off_t) s.offset) < 0)
            std::perror ("pread");
    }
    if (fd >= 0)
        ::close (fd);
    return nowMs() - start;
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: sampler_library_bench [--size tiny|small|large] [--dir LIBRARY] [--runs N] [--preload-kb K] [--verbose]\n", { "--size", "--dir", "--runs", "--preload-kb" }); r >= 0)
        return r;
    juce::String size = "small";
    juce::File dir;
    int runs = 3, preloadKb = 31;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String arg (argv[i]), value (argv[i + 1]);
        if (arg == "--size") size = value;
        else if (arg == "--dir") dir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--runs") runs = juce::jmax (1, value.getIntValue());
        else if (arg == "--preload-kb") preloadKb = juce::jlimit (15, 300, value.getIntValue());
    }

    std::unique_ptr<juce::TemporaryFile> temp;
    if (dir == juce::File())
    {
        temp = std::make_unique<juce::TemporaryFile> ("gorvanth-bench-library");
        dir = temp->getFile();
        MakeLib::Options options;
        options.out = dir;
        options.size = size;
        std::printf ("generating a %s library in %s ...\n", size.toRawUTF8(), dir.getFullPathName().toRawUTF8());
        std::fflush (stdout);
        if (auto r = MakeLib::make (options); r.failed())
        {
            std::fprintf (stderr, "%s\n", r.getErrorMessage().toRawUTF8());
            return 1;
        }
    }
    juce::int64 libraryBytes = 0;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
        libraryBytes += f.getSize();

    const int preloadBytes = preloadKb * 1024;
    auto first = loadOnce (dir, preloadBytes, true);   // also warms the process (tables, allocator)
    std::printf ("library %s: %.1f MB, %d samples, preload %d kB\n", dir.getFullPathName().toRawUTF8(),
                 (double) libraryBytes / 1048576.0, first.samples, preloadKb);

    double coldLoad = 1e30, warmLoad = 1e30, coldPeer = 1e30, warmPeer = 1e30;
    // The first load of the process shows what the samples keep resident; later loads reuse freed memory.
    const long resident = first.residentDelta;
    for (int run = 0; run < runs; ++run)
    {
        dropCache (dir);
        coldPeer = std::min (coldPeer, readSpans (first.spans));
        warmPeer = std::min (warmPeer, readSpans (first.spans));
        dropCache (dir);
        auto cold = loadOnce (dir, preloadBytes, false);
        coldLoad = std::min (coldLoad, cold.ms);
        auto warm = loadOnce (dir, preloadBytes, false);
        warmLoad = std::min (warmLoad, warm.ms);
    }
    juce::int64 preloadTotal = 0;
    for (const auto& s : first.spans)
        preloadTotal += s.bytes;

    std::printf ("load cold   %9.1f ms   peer pread cold %9.1f ms   ratio %.2f\n", coldLoad, coldPeer, coldLoad / coldPeer);
    std::printf ("load warm   %9.1f ms   peer pread warm %9.1f ms   ratio %.2f\n", warmLoad, warmPeer, warmLoad / warmPeer);
    std::printf ("per sample: load warm %.1f us, resident %.1f kB, preload bytes %.1f kB, resident / preload %.2f\n",
                 1000.0 * warmLoad / first.samples, (double) resident / first.samples / 1024.0,
                 (double) preloadTotal / first.samples / 1024.0, (double) resident / (double) std::max<juce::int64> (1, preloadTotal));
    if (temp != nullptr)
        dir.deleteRecursively();
    return 0;
}
