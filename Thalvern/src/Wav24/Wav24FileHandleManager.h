#pragma once

#include "Singleton.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qrm::impl
{
/** The process-wide table of open sample-file streams: one shared juce::FileInputStream per
    sample file while any sample of that file exists, so a library of thousands of samples
    packed into a few merged files opens each merged file once.

    Paths are keys exactly as spelled (Linux file systems are case-sensitive). The table has its
    own mutex, because the last reference to a sample (and so the release of its entry) can be
    dropped on the loader, the disk-reading thread or an engine's owner thread. Never used on
    the audio thread.

    The table is an entry of the module's shutdown chain (priority 50000), created on first use:
    it outlives every static object and at-exit work made after it, so samples that such objects
    release while the process exits still find it. */
class SafeWav24FileHandleManager
{
public:
    /** The chain's holder of the table. */
    using Holder = Singleton<SafeWav24FileHandleManager, true, 50000>;

    /** The process-wide table, created on first use. */
    static SafeWav24FileHandleManager& getInstance();

    /** Takes one use of the path's stream, opening it when this is the first use.
        Returns false (and adds no entry) when the file cannot be opened. */
    bool acquire (const juce::File& path);

    /** Gives back one use; the last use closes the stream and removes the entry. */
    void release (const juce::File& path);

    /** Runs fn with the path's shared stream under the table's lock (the stream's position is
        shared, so every positioned read happens inside). Returns false when the path has no
        entry (the caller holds no use of it). */
    bool withStream (const juce::File& path, const std::function<void (juce::FileInputStream&)>& fn);

    /** Number of open entries (for tests and diagnostics). */
    int getNumEntries() const;

    /** Use count of a path's entry, 0 when it has none. */
    int getUseCount (const juce::File& path) const;

private:
    friend Holder;
    SafeWav24FileHandleManager() = default;

    struct Entry
    {
        int useCount = 0;
        std::unique_ptr<juce::FileInputStream> stream;
    };

    static std::string keyOf (const juce::File& path);

    mutable std::mutex m_lock;
    std::unordered_map<std::string, Entry> m_entries;
};
} // namespace qrm::impl
