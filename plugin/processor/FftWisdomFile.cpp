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
    std::string kept;   // the wisdom as last read from or written to the file
};

State& state()
{
    static State s;
    return s;
}
} // namespace

void loadOnce()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    if (s.loaded)
        return;
    s.loaded = true;
    const auto read = BoundedFileRead::read (UserDataFolder::root().getChildFile (fileName), maxBytes);
    if (read.ok() && vesk::fft_import_wisdom (read.bytes))
        s.kept = vesk::fft_export_wisdom();
}

void saveIfChanged()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto wisdom = vesk::fft_export_wisdom();
    if (wisdom.empty() || wisdom == s.kept)
        return;
    const auto folder = UserDataFolder::ensureRoot();
    if (folder == juce::File())
        return;
    if (AtomicFileSave::save (folder.getChildFile (fileName), wisdom.data(), wisdom.size()).ok())
        s.kept = wisdom;
}
} // namespace FftWisdomFile
