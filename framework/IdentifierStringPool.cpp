/*
 * Interns texts under one lock. A lookup may first sweep out unused entries, then returns the
 * stored key, adding it when absent. Returned strings share that key's data, so its reference
 * count shows whether it is still in use.
 */
#include "IdentifierStringPool.h"

#include "Singleton.h"

IdentifierStringPool::IdentifierStringPool (Clock clock)
    : m_clock (clock ? std::move (clock) : Clock ([] { return juce::Time::getApproximateMillisecondCounter(); }))
{
}

juce::String IdentifierStringPool::getPooledString (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    const juce::ScopedLock sl (m_lock);

    if (m_strings.size() > collectionThreshold)
    {
        const auto now = m_clock();
        if (now > m_lastCollection + collectionInterval)
        {
            // Takes m_lock a second time, which works because juce::CriticalSection is re-entrant.
            collectGarbage();
            m_lastCollection = now;
        }
    }

    if (auto* pooled = m_strings.findKey (text))
        return *pooled;

    m_strings.set (text, Nothing());
    return *m_strings.findKey (text);
}

int IdentifierStringPool::size() const
{
    const juce::ScopedLock sl (m_lock);
    return m_strings.size();
}

int IdentifierStringPool::collectGarbage()
{
    const juce::ScopedLock sl (m_lock);
    // The pool's own key counts as 1; an outside holder makes it 2 and keeps the entry.
    return m_strings.removeIf ([] (const juce::String& key, const Nothing&) { return key.getReferenceCount() <= 1; });
}

IdentifierStringPool& IdentifierStringPool::getGlobalPool()
{
    return Singleton<IdentifierStringPool, false, 100>::getInstance();
}
