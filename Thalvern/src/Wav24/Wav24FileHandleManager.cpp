/*
 * Keeps a table of open file streams, keyed by full path, so that several Wav24File objects on one
 * path share a stream. Each successful acquire adds a use that one release must give back; the
 * last release closes the stream. Between the two, withStream lends it out, and one mutex guards
 * table and streams alike.
 */
#include "Wav24FileHandleManager.h"

namespace qrm::impl
{
SafeWav24FileHandleManager& SafeWav24FileHandleManager::getInstance()
{
    return Holder::getInstance();
}

std::string SafeWav24FileHandleManager::keyOf (const juce::File& path)
{
    return path.getFullPathName().toStdString();
}

bool SafeWav24FileHandleManager::acquire (const juce::File& path)
{
    const auto key = keyOf (path);
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        if (auto it = m_entries.find (key); it != m_entries.end())
        {
            ++it->second.useCount;
            return true;
        }
    }

    // Open outside the lock: opening can be slow on a cold disk.
    auto stream = std::make_unique<juce::FileInputStream> (path);
    if (! stream->openedOk())
        return false;

    // Two threads may both miss the lookup and open the file: the first stores its stream, the
    // second only raises the count to 2.
    const std::lock_guard<std::mutex> guard (m_lock);
    auto& entry = m_entries[key];
    ++entry.useCount;
    if (entry.stream == nullptr)
        entry.stream = std::move (stream);   // else someone opened it meanwhile: ours closes here
    return true;
}

void SafeWav24FileHandleManager::release (const juce::File& path)
{
    // Declared before the guard so that it is destroyed after it: the file closes with the mutex
    // already released.
    std::unique_ptr<juce::FileInputStream> closing;
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        auto it = m_entries.find (keyOf (path));
        if (it == m_entries.end())
            return;
        if (--it->second.useCount <= 0)
        {
            closing = std::move (it->second.stream);
            m_entries.erase (it);
        }
    }
}

bool SafeWav24FileHandleManager::withStream (const juce::File& path,
                                             const std::function<void (juce::FileInputStream&)>& fn)
{
    const std::lock_guard<std::mutex> guard (m_lock);
    auto it = m_entries.find (keyOf (path));
    if (it == m_entries.end() || it->second.stream == nullptr)
        return false;
    // Runs under the lock, since a read depends on the stream's position; fn must not call back
    // into this object, as std::mutex is not recursive.
    fn (*it->second.stream);
    return true;
}

int SafeWav24FileHandleManager::getNumEntries() const
{
    const std::lock_guard<std::mutex> guard (m_lock);
    return (int) m_entries.size();
}

int SafeWav24FileHandleManager::getUseCount (const juce::File& path) const
{
    const std::lock_guard<std::mutex> guard (m_lock);
    auto it = m_entries.find (keyOf (path));
    return it == m_entries.end() ? 0 : it->second.useCount;
}
} // namespace qrm::impl
