/*
 * Builds the list of cabinet responses: the generated built-ins first, then the WAV files of a
 * user folder. The constructor of the shared data does the work: it has the built-ins generated on
 * several threads, asks the folder scan for sorted paths and loads them one by one, logging and
 * passing over what is refused. getInstance runs that constructor on its first call and hands out
 * the same const object from then on, so files added later are not seen until the next run.
 */
#include "CabinetIRLibrary.h"

#include "AppDataFiles.h"
#include "BoundedFileRead.h"
#include "CabinetBuiltinIRs.h"
#include "HelperThreads.h"
#include "Utf8Text.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace EffectRack
{
namespace fs = std::filesystem;

namespace
{
void logSkipped (const juce::File& file, const juce::String& reason)
{
    std::fprintf (stderr, "Cabinets: skipped user response %s: %s\n", file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
    std::fflush (stderr);
}

bool endsWithWav (const fs::path& p)
{
    return juce::String (p.filename().string()).endsWithIgnoreCase (".wav");
}

// Lists the files of dir first and descends only after its iterator is closed, so one directory is
// open at a time. budget and visitedDirs are shared by the whole recursion: the limit is on
// entries seen in total, not per folder. When it runs out, the files found so far are kept.
void walk (const fs::path& dir, int depth, std::set<fs::path>& visitedDirs, std::vector<fs::path>& found, int& budget)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical (dir, ec);
    if (ec || ! visitedDirs.insert (canonical).second)
        return;   // unreadable, or reached again through a link: no cycles

    std::vector<fs::path> subfolders;
    // These overloads report through ec instead of throwing. An error while iterating ends this
    // folder's listing, but the subfolders already noted are still walked.
    for (fs::directory_iterator it (dir, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end; it.increment (ec))
    {
        if (--budget < 0)
            return;
        // A name that is not text is passed over before any string is made of it.
        if (! Utf8Text::isValid (it->path().filename().c_str()))
            continue;
        std::error_code sec;
        const fs::file_status status = it->status (sec);   // follows links
        if (sec)
            continue;
        if (fs::is_directory (status))
        {
            if (depth < CabinetUserFolderScan::maxDepth)
                subfolders.push_back (it->path());
        }
        else if (fs::is_regular_file (status) && endsWithWav (it->path()))
        {
            const auto bytes = fs::file_size (it->path(), sec);
            if (! sec && bytes <= (std::uintmax_t) CabinetUserFolderScan::maxFileBytes)
                found.push_back (it->path());
            else
                logSkipped (juce::File (it->path().string()), "larger than the file size limit");
        }
    }
    for (const auto& sub : subfolders)
        walk (sub, depth + 1, visitedDirs, found, budget);
}
} // namespace

std::vector<juce::File> CabinetUserFolderScan::findFiles (const juce::File& folder)
{
    std::vector<fs::path> found;
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    std::set<fs::path> visited;
    int budget = maxEntriesVisited;
    walk (fs::path (folder.getFullPathName().toStdString()), 0, visited, found, budget);

    std::vector<std::string> paths;
    for (const auto& p : found)
        paths.push_back (p.string());
    // Directory order is unspecified, and the constructor cuts this list at a limit, so sorting
    // settles which files fall inside it. The order is by bytes: B.wav comes before a.wav in the
    // same folder.
    std::sort (paths.begin(), paths.end());
    std::vector<juce::File> files;
    for (const auto& p : paths)
        files.emplace_back (juce::String::fromUTF8 (p.c_str()));
    return files;
}

// Only a dot after the first character starts an extension: room.v2.wav gives room.v2, while a
// file called .wav keeps its whole name.
juce::String CabinetUserFolderScan::nameOf (const juce::File& file)
{
    const juce::String fileName = file.getFileName();
    const int dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

// Each refusal sets reason and returns false. result is written only after the last check, so a
// failed load leaves it as it was.
bool CabinetUserFolderScan::load (const juce::File& file, CabinetIR& result, juce::String& reason)
{
    // Through the descriptor it checks: something swapped in after the scan (a FIFO, a device)
    // is refused rather than waited on or read without end.
    auto read = BoundedFileRead::read (file, (size_t) maxFileBytes);
    if (! read.ok())
    {
        reason = read.problem == BoundedFileRead::Problem::tooLarge ? "larger than the file size limit"
                 : read.problem == BoundedFileRead::Problem::notRegular ? "not a regular file"
                                                                        : "cannot be opened";
        return false;
    }
    auto stream = std::make_unique<juce::MemoryInputStream> (read.bytes.data(), read.bytes.size(), true);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        reason = "not a WAV file";
        return false;
    }
    const double rate = reader->sampleRate;
    if (! (std::isfinite (rate) && rate >= minRate && rate <= maxRate))
    {
        reason = "sample rate " + juce::String (rate) + " outside 8000..384000 Hz";
        return false;
    }
    if (reader->numChannels < 1 || reader->bitsPerSample < 1)
    {
        reason = "no channels";
        return false;
    }
    // A file longer than maxFrames is cut, not refused, and a negative length counts as 0.
    const int length = (int) std::clamp<juce::int64> (reader->lengthInSamples, 0, maxFrames);
    if (length == 0)
    {
        reason = "no sample frames";
        return false;
    }

    std::vector<float> samples ((size_t) length, 0.0f);
    // With one destination channel, a stereo file contributes its first channel only; nothing is
    // mixed down.
    float* dest[1] { samples.data() };
    if (! reader->read (dest, 1, 0, length))
    {
        reason = "cannot be read";
        return false;
    }
    double sum = 0.0;
    for (float s : samples)
    {
        if (! std::isfinite (s))
        {
            reason = "holds samples that are not finite numbers";
            return false;
        }
        sum += (double) s * (double) s;
    }
    // Narrowing to float can turn a tiny value into zero: samples of 1e-23 square to 1e-46, below
    // the smallest float, and the file is refused like a silent one. An accepted response
    // therefore has a mean square above zero.
    const auto meanSquare = (float) (sum / length);
    if (! (meanSquare > 0.0f) || ! std::isfinite (meanSquare))
    {
        reason = "silent";
        return false;
    }
    result.name = nameOf (file);
    result.rate = rate;
    result.samples = std::move (samples);
    result.meanSquare = meanSquare;
    return true;
}

//==============================================================================
CabinetEffectModelSharedData::CabinetEffectModelSharedData (const juce::File& folder)
{
    entries.reserve ((size_t) numBuiltIn);
    // The built-in responses are made on a few threads at once (each on its own: the same
    // samples in any order), then added in their order.
    std::vector<std::vector<float>> builtIn ((size_t) numBuiltIn, std::vector<float> ((size_t) CabinetBuiltinIRs::length));
    std::atomic<int> next { 0 };
    // Each next++ hands out an index once, so no two threads write the same vector. The
    // constructing thread runs the same loop until the indices run out, so the work is finished
    // however few helpers there are.
    auto generateRest = [&builtIn, &next] {
        for (int i = next++; i < numBuiltIn; i = next++)
            CabinetBuiltinIRs::generate (i, builtIn[(size_t) i].data());
    };
    {
        HelperThreads helpers;
        helpers.start (std::min (3, (int) std::thread::hardware_concurrency() - 1), generateRest);
        generateRest();
        // The join must come before builtIn is read below, and before the variables captured by
        // reference go out of scope.
        helpers.join();
    }
    for (int i = 0; i < numBuiltIn; ++i)
        add (CabinetBuiltinIRs::names[(size_t) i], builtIn[(size_t) i].data(), CabinetBuiltinIRs::length, CabinetBuiltinIRs::rate);

    const auto files = CabinetUserFolderScan::findFiles (folder);
    // The first (512 - 66) files are looked at; a skipped file still counts against the limit.
    const int considered = std::min ((int) files.size(), maxEntries - numBuiltIn);
    for (int i = 0; i < considered; ++i)
    {
        CabinetIR ir;
        juce::String reason;
        if (CabinetUserFolderScan::load (files[(size_t) i], ir, reason))
            entries.push_back (std::move (ir));
        else
            logSkipped (files[(size_t) i], reason);
    }
}

void CabinetEffectModelSharedData::add (const juce::String& name, const float* samples, int length, double rate)
{
    CabinetIR ir;
    ir.name = name;
    ir.rate = rate;
    ir.samples.assign (samples, samples + length);
    double sum = 0.0;
    for (float s : ir.samples)
        sum += (double) s * (double) s;
    ir.meanSquare = length > 0 ? (float) (sum / length) : 0.0f;
    entries.push_back (std::move (ir));
}

// Returns the first exact match, or -1. Built-ins come before user files, so a user file that
// shares a built-in's name can be reached by index but not by name.
int CabinetEffectModelSharedData::indexOf (const juce::String& name) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return (int) i;
    return -1;
}

// Returns an empty File when no path is available, which findFiles treats as having no files.
juce::File CabinetEffectModelSharedData::userFolder()
{
    juce::File folder;
    if (! getAppDataFile (folder, AppData::instrument, "user_cab_dsp"))
        return {};
    if (! folder.exists())
        folder.createDirectory();   // a failure leaves nothing to scan
    return folder;
}

std::shared_ptr<const CabinetEffectModelSharedData> CabinetEffectModelSharedData::getInstance()
{
    static const std::shared_ptr<const CabinetEffectModelSharedData> instance =
        std::make_shared<const CabinetEffectModelSharedData> (userFolder());
    return instance;
}

// Appends without clearing, so a position in names equals the entry index only if the array came
// in empty.
void CabinetEffectModelSharedData::getIRNames (juce::StringArray& names)
{
    const auto library = getInstance();
    for (int i = 0; i < library->size(); ++i)
        names.add (library->entry (i).name);
}

int CabinetEffectModelSharedData::getNumIRs()
{
    return getInstance()->size();
}
} // namespace EffectRack
