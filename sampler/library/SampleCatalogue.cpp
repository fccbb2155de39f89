#include "SampleCatalogue.h"

#include "BoundedFileRead.h"
#include "HelperThreads.h"
#include "PlainXml.h"
#include "SafeFileName.h"
#include "SamplePatch.h"
#include "Utf8Text.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw message; }

// JUCE's XML reader descends one call per nested element, so a damaged catalogue nested tens of
// thousands deep overflows the loader thread's stack. A catalogue has three levels (root,
// merge_file, src_file); anything nested deeper than this is not one.
constexpr int maxCatalogueDepth = 16;

// Threads besides the loader's own that open samples and make their head blocks ahead of it.
// Two: a third contends with the loader's reads (the shared streams' lock, the first touches of
// new memory) more than it helps.
constexpr int maxHelperThreads = 2;
// How far ahead of the loader they go, in samples.
constexpr size_t helperLead = 48;
} // namespace

bool SampleCatalogue::isRegularFile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::MemoryBlock SampleCatalogue::inflate (const void* data, size_t size, juce::int64 maxBytes)
{
    z_stream z {};
    if (inflateInit2 (&z, 15) != Z_OK)
        fail ("bad sample config file!");
    juce::MemoryOutputStream out;   // grows geometrically
    std::vector<unsigned char> chunk (1 << 16);
    z.next_in = (Bytef*) const_cast<void*> (data);
    z.avail_in = (uInt) size;
    int result = Z_OK;
    while (result != Z_STREAM_END)
    {
        z.next_out = chunk.data();
        z.avail_out = (uInt) chunk.size();
        result = ::inflate (&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
        {
            inflateEnd (&z);
            fail (result == Z_MEM_ERROR ? juce::String ("out of memory") : "bad sample config file!");
        }
        const size_t produced = chunk.size() - z.avail_out;
        if ((juce::int64) (out.getDataSize() + produced) > maxBytes)
        {
            inflateEnd (&z);
            fail ("bad sample config file! (the catalogue inflates beyond " + juce::String (maxBytes / (1024 * 1024)) + " MB)");
        }
        out.write (chunk.data(), produced);
        if (result == Z_OK && produced == 0 && z.avail_in == 0)
        {
            inflateEnd (&z);
            fail ("bad sample config file!");   // truncated stream
        }
    }
    inflateEnd (&z);
    return out.getMemoryBlock();
}

namespace
{
/** UTF-16 after its byte-order mark (`bigEndian` tells which one it was) as UTF-8. Zero
    characters at the end (a terminator some writers add) are left out. An odd number of bytes,
    a surrogate without its partner or a zero character is no text: fails with `failure` and
    the reason. */
std::string utf8OfUtf16 (const unsigned char* data, size_t size, bool bigEndian, const char* failure)
{
    if (size % 2 != 0)
        fail (juce::String (failure) + " (not UTF-16 text: an odd number of bytes)");
    const auto unitAt = [data, bigEndian] (size_t i) -> std::uint32_t
    {
        const auto* p = data + 2 * i;
        return bigEndian ? (std::uint32_t) (p[0] << 8 | p[1]) : (std::uint32_t) (p[1] << 8 | p[0]);
    };
    auto units = size / 2;
    while (units > 0 && unitAt (units - 1) == 0)
        --units;

    std::string out;
    out.reserve (units * 3);
    for (size_t i = 0; i < units; ++i)
    {
        auto c = unitAt (i);
        if (c == 0)
            fail (juce::String (failure) + " (not UTF-16 text: a zero character)");
        if (c >= 0xd800 && c <= 0xdfff)
        {
            const auto low = c <= 0xdbff && i + 1 < units ? unitAt (i + 1) : 0;
            if (low < 0xdc00 || low > 0xdfff)
                fail (juce::String (failure) + " (not UTF-16 text: an unpaired surrogate)");
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            ++i;
        }

        char encoded[4];
        juce::CharPointer_UTF8 end (encoded);
        end.write ((juce::juce_wchar) c);
        out.append (encoded, (size_t) (end.getAddress() - encoded));
    }
    return out;
}

/** The catalogue's bytes as text: UTF-8 (a leading byte-order mark left out), or UTF-16 of either
    byte order after its byte-order mark. Zero characters at the end (a terminator some writers
    add) are left out. Bytes that are text in neither fail with `failure` and the reason. */
juce::String catalogueText (const char* bytes, size_t size, const char* failure)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
    {
        // Neither byte can start UTF-8, so the mark tells UTF-16 apart from UTF-8 text.
        const auto utf8 = utf8OfUtf16 (data + 2, size - 2, data[0] == 0xfe, failure);
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    while (size > 0 && data[size - 1] == 0)
        --size;
    auto text = Utf8Text::toString (data, size);
    if (! text)
        fail (juce::String (failure) + " (not UTF-8 text, nor UTF-16 text with a byte-order mark)");
    return *text;
}
} // namespace

juce::String SampleCatalogue::readText (const juce::File& folder, bool& packed)
{
    packed = false;
    const auto xml = folder.getChildFile (xmlName);
    if (folder.getFullPathName().isNotEmpty() && isRegularFile (xml))
    {
        // Read through the descriptor it checks: a FIFO or device put there after the check
        // above is refused rather than waited on or read without end.
        const auto read = BoundedFileRead::read (xml, (size_t) maxCatalogueBytes);
        if (read.problem == BoundedFileRead::Problem::tooLarge)
            fail ("bad sample xml file! (larger than 64 MB)");
        if (! read.ok() || read.bytes.empty())
            fail ("bad sample xml file!");
        return catalogueText (read.bytes.data(), read.bytes.size(), "bad sample xml file!");
    }

    const auto config = folder.getChildFile (packedName);
    if (folder.getFullPathName().isEmpty() || ! isRegularFile (config))
        fail ("bad sample config file!");
    const auto read = BoundedFileRead::read (config, (size_t) maxCatalogueBytes);
    if (read.problem == BoundedFileRead::Problem::tooLarge)
        fail ("bad sample config file! (larger than 64 MB)");
    if (! read.ok() || read.bytes.size() <= (size_t) packedHeaderBytes)
        fail ("bad sample config file!");
    const auto inflated = inflate (read.bytes.data() + packedHeaderBytes, read.bytes.size() - (size_t) packedHeaderBytes,
                                   maxCatalogueBytes);
    packed = true;
    return catalogueText (static_cast<const char*> (inflated.getData()), inflated.getSize(), "bad sample config file!");
}

juce::File SampleCatalogue::resolveMergeFile (const juce::File& folder, const juce::String& name)
{
    if (name.startsWithChar ('/') || name.startsWithChar ('\\'))
        fail ("merge file \"" + name + "\" leaves the library folder");
    // Catalogues written elsewhere may separate with backslashes, like the sample names.
    juce::StringArray parts;
    parts.addTokens (name.replaceCharacter ('\\', '/'), "/", "");
    juce::File file = folder;
    for (const auto& part : parts)
    {
        if (part.isEmpty())
            continue;
        file = SafeFileName::childOf (file, part);
        if (file == juce::File())
            fail ("merge file \"" + name + "\" leaves the library folder");
    }
    if (file == folder || ! SafeFileName::isInside (folder, file))
        fail ("merge file \"" + name + "\" leaves the library folder");
    if (! file.exists() || file.isDirectory())
        fail ("sample file does not exist: " + name);
    if (! isRegularFile (file))
        fail ("merge file \"" + name + "\" is not a regular file");
    return file;
}

bool SampleCatalogue::looksLikeLibrary (const juce::File& folder)
{
    return folder.isDirectory()
           && (isRegularFile (folder.getChildFile (xmlName)) || isRegularFile (folder.getChildFile (packedName)));
}

juce::String SampleCatalogue::loadingMessageOf (const juce::String& sampleName)
{
    auto text = sampleName;
    if (const int rr = text.indexOfIgnoreCase ("rr"); rr >= 0)
        text = text.substring (0, rr);
    text = text.replace ("/", "\\").replace (".wav", "", true).replace (".qrmw", "", true);
    text = text.trimCharactersAtEnd ("\\");   // names cut at "rr" end in a separator
    text = text.fromLastOccurrenceOf ("\\", false, false);

    // Disguise: the loading page shows friendly words, not the library's internal names.
    static const char* const substitutions[9][2] = {
        { "fret_", "position " }, { "pitch_", "tone " },   { "_slow", " calm" },
        { "_fast", " quick" },    { "opn", "open" },       { "mut", "muted" },
        { "pkn", "picked" },      { "harm", " harmonic" }, { "_", " " },
    };
    for (const auto& s : substitutions)
        text = text.replace (s[0], s[1], true);
    return text;
}

void SamplePatch::loadCatalogue (const juce::String& folderPath, int preloadBytes, std::atomic<std::int32_t>& stop,
                                 std::atomic<std::int32_t>& counter, std::atomic<float>& progress)
{
    // 1. Forget the previous attempt.
    loadState->records.clear();
    {
        const juce::ScopedWriteLock write (loadState->lock);
        loadState->messages.clearQuick();
        loadState->problems.clearQuick();
    }
    loadState->pending.clearQuick();
    loadState->pendingProblems.clearQuick();
    counter.exchange (0);
    progress.exchange (0.0f);

    // 2, 3. The catalogue text and its document.
    const juce::File folder = folderPath.isNotEmpty() && juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath)
                                                                                                 : juce::File();
    bool packed = false;
    const auto text = SampleCatalogue::readText (folder, packed);
    // Checked before JUCE's reader sees it: that reader loops for ever on some damaged texts.
    juce::String why;
    const auto document = PlainXml::parse (text, maxCatalogueDepth, &why);
    if (document == nullptr)
        fail ("bad sample xml file!" + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));

    // 4. Validate the shape and count.
    int total = 0;
    for (auto* merge : document->getChildIterator())
    {
        if (! merge->getTagName().equalsIgnoreCase ("merge_file") || ! merge->hasAttribute ("name"))
            fail ("merge_file node has incomplete attribute");
        for (auto* src : merge->getChildIterator())
        {
            if (! src->getTagName().equalsIgnoreCase ("src_file") || ! src->hasAttribute ("startInBigFile")
                || ! src->hasAttribute ("length") || ! src->hasAttribute ("name"))
                fail ("src_file node has incomplete attribute");
            ++total;
        }
    }

    // 5. Open every sample, merge file by merge file, each walked forward. The merge files are
    // all found first. Most of a load from the page cache is opening files (system calls) and
    // the first touch of the heads' fresh memory, so a few helper threads open each sample's file
    // and make and touch its head block ahead of the loader, which reads the heads in the
    // catalogue's order (one read after another, forward through each file, as a cold disk
    // serves them best).
    struct Task
    {
        juce::File mergeFile;
        juce::XmlElement* src;
        juce::int64 start;
    };
    std::vector<Task> tasks;
    tasks.reserve ((size_t) total);
    for (auto* merge : document->getChildIterator())
    {
        auto name = merge->getStringAttribute ("name");
        if (packed)
            name = name.replace (".wav", ".qrmw");
        const auto mergeFile = SampleCatalogue::resolveMergeFile (folder, name);
        const auto first = tasks.size();
        for (auto* src : merge->getChildIterator())
            tasks.push_back ({ mergeFile, src, SampleName::parseCatalogueNumber (src->getStringAttribute ("startInBigFile")) });
        std::stable_sort (tasks.begin() + (std::ptrdiff_t) first, tasks.end(),
                          [] (const Task& a, const Task& b) { return a.start < b.start; });
    }

    enum HeadState : int { untouched, making, made, loaderOwn };
    struct Head
    {
        std::atomic<int> state { untouched };
        std::unique_ptr<qrm::impl::Wav24File> file;
        juce::HeapBlock<std::uint8_t> block;
        size_t bytes = 0;
    };
    std::vector<Head> heads (tasks.size());
    std::atomic<size_t> nextHead { 0 }, loaderAt { 0 };
    std::atomic<bool> giveUp { false };
    auto makeHeads = [&] {
        while (! giveUp.load (std::memory_order_relaxed))
        {
            const size_t i = nextHead.fetch_add (1);
            if (i >= tasks.size())
                return;
            // At most a few dozen samples ahead of the loader: the files' headers are read near
            // where the loader reads (a cold disk keeps moving forward), and the heads' memory is
            // touched shortly before the loader fills it.
            for (size_t at = loaderAt.load(); i >= at + helperLead && ! giveUp.load(); at = loaderAt.load())
                loaderAt.wait (at);
            auto& head = heads[i];
            int expected = untouched;
            if (! head.state.compare_exchange_strong (expected, making))
                continue;   // the loader got there first
            try
            {
                const auto& src = *tasks[i].src;
                const auto length = SampleName::playedLength (SampleName::parse (src.getStringAttribute ("name")),
                                                              SampleName::parseCatalogueNumber (src.getStringAttribute ("length")));
                if (length > 0)
                {
                    head.bytes = qrm::DFDSample::headBytesFor (preloadBytes, length);
                    head.block.malloc (head.bytes);
                    if (head.block != nullptr)
                        for (size_t at = 0; at < head.bytes; at += 4096)
                            head.block[at] = 0;
                    head.file = std::make_unique<qrm::impl::Wav24File> (tasks[i].mergeFile);
                }
            }
            catch (...)
            {
                // A name or file the loader refuses: it meets the same failure and reports it.
            }
            head.state.store (made, std::memory_order_release);
            head.state.notify_one();
        }
    };

    bool cutShort = stop.load() == 1;
    int done = 0;
    {
        // Where no thread is to be had, the loader makes every block itself.
        HelperThreads helpers;
        helpers.setWake ([&] {
            giveUp.store (true);
            loaderAt.fetch_add (helperLead);   // wakes the helpers that wait for the loader
            loaderAt.notify_all();
        });
        const int wanted = cutShort ? 0 : std::clamp ((int) std::thread::hardware_concurrency() - 1, 0, maxHelperThreads);
        helpers.start (std::min (wanted, (int) tasks.size()), makeHeads);

        for (size_t i = 0; i < tasks.size() && ! cutShort; ++i)
        {
            // The block made ahead, or none (the loader's sample then makes its own).
            auto& head = heads[i];
            int state = untouched;
            if (! head.state.compare_exchange_strong (state, loaderOwn, std::memory_order_acquire))
                for (; state == making; state = head.state.load (std::memory_order_acquire))
                    head.state.wait (making, std::memory_order_acquire);
            const auto& task = tasks[i];
            const auto sampleName = task.src->getStringAttribute ("name");
            const auto length = SampleName::parseCatalogueNumber (task.src->getStringAttribute ("length"));
            const auto random = (int) m_messageRandom.nextInt (65536);
            publishMessage (SampleCatalogue::loadingMessageOf (sampleName)
                            + juce::String::toHexString (random & 0xff).paddedLeft ('0', 2)
                            + juce::String::toHexString ((random >> 8) & 0xff).paddedLeft ('0', 2));
            SampleRecord record;
            const auto refused = state == made
                                     ? parseSampleRecord (record, task.mergeFile, sampleName, preloadBytes, task.start, length,
                                                          std::move (head.file), std::move (head.block), head.bytes)
                                     : parseSampleRecord (record, task.mergeFile, sampleName, preloadBytes, task.start, length);
            if (refused.isNotEmpty())
                reportProblem (refused);
            else
                loadState->records.push_back (std::move (record));
            ++done;
            loaderAt.store (i + 1);
            loaderAt.notify_all();
            progress.exchange (std::min ((float) done / (float) total, 0.99f));
            counter.exchange (std::min ((int) (100.0f * (float) done / (float) total), 99));
            if (stop.load() == 1)
                cutShort = true;
        }
    }

    // 6, 7. Build and publish.
    build (stop, ! cutShort);
    counter.exchange (100);
    progress.exchange (1.0f);
    loaded.exchange (1);
}
