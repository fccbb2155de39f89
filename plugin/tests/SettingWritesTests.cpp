// The deferred writes of the one-value settings files: nothing while disarmed, the newest value
// once, nothing lost at destruction, and a writer on another thread.

#include "SettingWrites.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using gvn::params::SettingFile;
using gvn::params::SettingWrites;

namespace
{
struct Recorder
{
    std::vector<std::pair<SettingFile, float>> writes;
    SettingWrites::Writer writer() { return [this] (SettingFile f, float v) { writes.emplace_back (f, v); }; }
};
} // namespace

TEST (SettingWrites, DestructionFlushesWhatIsPending)
{
    Recorder r;
    {
        SettingWrites w (r.writer());
        w.post (SettingFile::chordNorm, 0.5f);  // disarmed: dropped
        w.setArmed (true);
        w.post (SettingFile::preloadKb, 40.0f);
        w.post (SettingFile::preloadKb, 41.0f);
        w.post (SettingFile::legatoNorm, 0.0f);
    }
    ASSERT_EQ (r.writes.size(), 2u);
    EXPECT_EQ (r.writes[0], std::make_pair (SettingFile::legatoNorm, 0.0f));
    EXPECT_EQ (r.writes[1], std::make_pair (SettingFile::preloadKb, 41.0f));
}

TEST (SettingWrites, PostsFromAnotherThreadEndWithTheLastValue)
{
    Recorder r;
    SettingWrites w (r.writer());
    w.setArmed (true);
    constexpr int n = 20000;
    std::thread poster ([&w]
    {
        for (int i = 1; i <= n; ++i)
            w.post (SettingFile::sampleOffsetNorm, (float) i / (float) n);
    });
    while (r.writes.empty() || r.writes.back().second < 1.0f)
    {
        w.flush();
        std::this_thread::yield();
    }
    poster.join();
    w.flush();

    // Each flush wrote a value that had been posted, in rising order, and the last one last.
    for (size_t i = 1; i < r.writes.size(); ++i)
        EXPECT_LT (r.writes[i - 1].second, r.writes[i].second);
    EXPECT_EQ (r.writes.back().second, 1.0f);
}
