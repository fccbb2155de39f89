#pragma once

namespace ostrel
{
/** A lock whose enter and exit do nothing: the lock type of containers that their owner guards. */
class DummyCriticalSection
{
public:
    void enter() const noexcept {}
    bool tryEnter() const noexcept { return true; }
    void exit() const noexcept {}
};
} // namespace ostrel
