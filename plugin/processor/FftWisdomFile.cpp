#include "FftWisdomFile.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "UserDataFolder.h"

#include <vesk/FFT.h>

#include <mutex>
#include <string>

namespace FftWisdomFile
{
namespace
{
struct State
{
    std::mutex lock;
    bool loaded = false;
    juce::File folder;  // invalid: the per-user folder
    std::string kept;   // the wisdom as last read from or written to the file
};

State& state()
{
    static State s;
    return s;
}

juce::File fileIn (const State& s)
{
    return (s.folder != juce::File() ? s.folder : UserDataFolder::root()).getChildFile (fileName);
}

/** The file's wisdom into FFTW's; false when there is none or it is not this FFTW's. */
bool importFile (const juce::File& f)
{
    const auto read = BoundedFileRead::read (f, maxBytes);
    return read.ok() && vesk::fft_import_wisdom (read.bytes);
}

void save (State& s)
{
    if (const auto measured = vesk::fft_export_wisdom(); measured.empty() || measured == s.kept)
        return;   // nothing measured since the file was read or written
    const auto f = fileIn (s);
    importFile (f);   // what another process kept meanwhile stays kept
    const auto wisdom = vesk::fft_export_wisdom();
    const auto folder = s.folder != juce::File() ? (s.folder.createDirectory().wasOk() ? s.folder : juce::File())
                                                 : UserDataFolder::ensureRoot();
    if (folder == juce::File())
        return;
    if (AtomicFileSave::save (f, wisdom.data(), wisdom.size()).ok())
        s.kept = wisdom;
}

/** The measuring thread's listener: its new results go to the file. */
void saveMeasured()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    save (s);
}
} // namespace

void setFolder (const juce::File& folder)
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    s.folder = folder;
}

void loadOnce()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    if (s.loaded)
        return;
    s.loaded = true;
    vesk::fft_set_measured_listener (&saveMeasured);
    if (importFile (fileIn (s)))
        s.kept = vesk::fft_export_wisdom();
}

void saveIfChanged()
{
    if (vesk::fft_measurements_pending() > 0)
        return;
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    save (s);
}
} // namespace FftWisdomFile
