#include "SampleCatalogue.h"

#include "BoundedFileRead.h"
#include "PlainXml.h"
#include "SafeFileName.h"
#include "SamplePatch.h"
#include "Utf8Text.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <sys/stat.h>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw message; }

// JUCE's XML reader descends one call per nested element, so a damaged catalogue nested tens of
// thousands deep overflows the loader thread's stack. A catalogue has three levels (root,
// merge_file, src_file); anything nested deeper than this is not one.
constexpr int maxCatalogueDepth = 16;

// Threads besides the loader's own that open samples (each mostly waits on first touches of new
// memory and on the shared file streams; more than a few gain nothing).
constexpr int maxHelperThreads = 3;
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
/** The catalogue's bytes as text when they are UTF-8: a leading byte-order mark and zero bytes
    at the end (a terminator some writers add) are left out; anything else that is not text
    (Utf8Text) gives nothing. */
std::optional<juce::String> catalogueText (const char* data, size_t size)
{
    if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    while (size > 0 && data[size - 1] == 0)
        --size;
    return Utf8Text::toString (data, size);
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
        const auto text = catalogueText (read.bytes.data(), read.bytes.size());
        if (! text)
            fail ("bad sample xml file! (not UTF-8 text)");
        return *text;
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
    const auto text = catalogueText (static_cast<const char*> (inflated.getData()), inflated.getSize());
    if (! text)
        fail ("bad sample config file! (not UTF-8 text)");
    return *text;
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
    // all found first; then the samples open on a few threads at once (most of a sample's
    // opening is the first touch of its new head block, which the threads take side by side),
    // and are taken into the patch in the catalogue's order on this thread.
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

    struct Outcome
    {
        SampleRecord record;
        juce::String refused;
        std::exception_ptr error;   ///< what the opening threw (taken on here in the catalogue's order)
        std::atomic<bool> ready { false };
    };
    std::vector<Outcome> outcomes (tasks.size());
    std::atomic<size_t> nextTask { 0 };
    std::atomic<bool> giveUp { stop.load() == 1 };
    // Tasks are taken in order, so every task before one that was taken is taken too and ends.
    auto work = [&] (bool once) {
        while (! giveUp.load (std::memory_order_relaxed))
        {
            const size_t i = nextTask.fetch_add (1);
            if (i >= tasks.size())
                return;
            auto& outcome = outcomes[i];
            const auto& task = tasks[i];
            try
            {
                const auto length = SampleName::parseCatalogueNumber (task.src->getStringAttribute ("length"));
                outcome.refused = parseSampleRecord (outcome.record, task.mergeFile, task.src->getStringAttribute ("name"),
                                                     preloadBytes, task.start, length);
            }
            catch (...)
            {
                outcome.error = std::current_exception();
                giveUp.store (true);
            }
            if (stop.load() == 1)
                giveUp.store (true);
            outcome.ready.store (true, std::memory_order_release);
            if (once)
                return;
        }
    };

    int done = 0;
    auto takeReady = [&] {
        for (; done < (int) outcomes.size() && outcomes[(size_t) done].ready.load (std::memory_order_acquire); ++done)
        {
            auto& outcome = outcomes[(size_t) done];
            if (outcome.error != nullptr)
                std::rethrow_exception (outcome.error);
            const auto sampleName = tasks[(size_t) done].src->getStringAttribute ("name");
            const auto random = (int) m_messageRandom.nextInt (65536);
            publishMessage (SampleCatalogue::loadingMessageOf (sampleName)
                            + juce::String::toHexString (random & 0xff).paddedLeft ('0', 2)
                            + juce::String::toHexString ((random >> 8) & 0xff).paddedLeft ('0', 2));
            if (outcome.refused.isNotEmpty())
                reportProblem (outcome.refused);
            else
                loadState->records.push_back (std::move (outcome.record));
            progress.exchange (std::min ((float) (done + 1) / (float) total, 0.99f));
            counter.exchange (std::min ((int) (100.0f * (float) (done + 1) / (float) total), 99));
        }
    };

    {
        std::vector<std::thread> helpers;
        struct Joiner
        {
            std::vector<std::thread>& threads;
            std::atomic<bool>& giveUp;
            ~Joiner()
            {
                giveUp.store (true);
                for (auto& t : threads)
                    t.join();
            }
        } joiner { helpers, giveUp };
        const int wanted = std::clamp ((int) std::thread::hardware_concurrency() - 1, 0, maxHelperThreads);
        for (int i = 0; i < wanted && (size_t) (i + 1) < tasks.size(); ++i)
        {
            try
            {
                helpers.emplace_back (work, false);
            }
            catch (const std::system_error&)
            {
                break;   // no more threads to be had: fewer open the samples
            }
        }
        while (nextTask.load() < tasks.size() && ! giveUp.load())
        {
            work (true);
            takeReady();
        }
    }
    takeReady();
    const bool cutShort = done < (int) outcomes.size() || stop.load() == 1;

    // 6, 7. Build and publish.
    build (stop, ! cutShort);
    counter.exchange (100);
    progress.exchange (1.0f);
    loaded.exchange (1);
}
