/*
 * Gathers keys struck together into one package. joinPackage links a key record as held and passes
 * pitch keys to insertKey, so the held list can shrink on release while the store keeps what was
 * struck. dueTime follows timeStamp, so a caller sets that before scheduling.
 */
#include "MultiKeyPackage.h"

MultiKeyPackage::MultiKeyPackage (ParamPackage* p, EngineTime firstKeyTime) noexcept
    : params (p), timeStamp (firstKeyTime)
{
    keyStore.fill (-1);
}

MultiKeyPackage::~MultiKeyPackage()
{
    // The key records belong to the note engine, so they are unlinked here and not deleted.
    while (! keyList.isEmpty())
        keyList.getNext()->unlink();

    delete stopMark;
    stopMark = nullptr;
}

EngineTime MultiKeyPackage::dueTime() const noexcept
{
    return timeStamp + (params != nullptr ? params->chordWaitSamples : 0);
}

void MultiKeyPackage::insertKey (int key) noexcept
{
    const auto n = (std::int16_t) key;

    if (keyCount == 0)
    {
        keyStore[0] = n;
        keyCount = 1;
        return;
    }

    if (n > keyStore[(size_t) keyCount - 1])
    {
        if (keyCount < maxKeys)
            keyStore[(size_t) keyCount++] = n;
        return;
    }

    // Finds the slot for a lower key: with 40, 45, 52 stored, 43 steps past 52 and 45, stops at 40
    // and lands at index 1.
    int p = keyCount;
    for (int i = keyCount - 1; i >= 0; --i)
    {
        if (keyStore[(size_t) i] == n)
            return;
        if (keyStore[(size_t) i] < n)
            break;
        p = i;
    }

    const int last = keyCount < maxKeys ? keyCount : maxKeys - 1; // at seven the highest falls out
    for (int i = last; i > p; --i)
        keyStore[(size_t) i] = keyStore[(size_t) i - 1];
    keyStore[(size_t) p] = n;
    if (keyCount < maxKeys)
        ++keyCount;
}

bool MultiKeyPackage::storeContains (int key) const noexcept
{
    for (int i = 0; i < keyCount; ++i)
        if (keyStore[(size_t) i] == key)
            return true;
    return false;
}

void MultiKeyPackage::Key::joinPackage (MultiKeyPackage& p, int v) noexcept
{
    package.reset();
    package = &p;
    velocity = (std::uint8_t) (v <= 1 ? 1 : v);

    if (v > p.maxVelocity)
        p.maxVelocity = (std::int8_t) v;

    p.keyList.append (*this);

    const int n = keyNumber;
    // A technique key counts as held but changes neither the store nor the noise state.
    if (isTechniqueKey (n))
        return;

    if (isPitchKey (n))
    {
        p.hasNonPitchKey = false;
        p.insertKey (n);
    }
    else
    {
        p.nonPitchKey = n;
        p.hasNonPitchKey = true;
    }
}
