/*
 * Keeps the held function keys in press order, so the latest one still down sets the technique:
 * press 2, then 5, release 5, and 2 applies again. Changes go to the current package, if there is
 * one, and to the display value.
 */
#include "FunctionKeyStack.h"

FunctionKeyStack::FunctionKeyStack (ParamPackage::Ptr& currentPackage, std::atomic<std::int32_t>& displayValue) noexcept
    : package (currentPackage), display (displayValue)
{
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].technique = i;
}

void FunctionKeyStack::press (int n) noexcept
{
    if (n < 1 || n >= numSlots)
        return;
    held.append (slots[(size_t) n]); // unlinks first, so a held slot moves to the end
    publish();
}

void FunctionKeyStack::release (int n) noexcept
{
    if (n >= 1 && n < numSlots)
        slots[(size_t) n].unlink();
    publish();
}

void FunctionKeyStack::clear() noexcept
{
    // Starts at 1 because slot 0 is never linked; 0 means no key is held.
    for (int i = 1; i < numSlots; ++i)
        slots[(size_t) i].unlink();
    if (package != nullptr)
        package->technique = 0;
    display.exchange (0);
}

std::int32_t FunctionKeyStack::current() const noexcept
{
    return held.isEmpty() ? 0 : held.getPrev()->object()->technique;
}

void FunctionKeyStack::publish() noexcept
{
    const auto v = current();
    if (package != nullptr)
        package->technique = v;
    display.exchange (v);
}
