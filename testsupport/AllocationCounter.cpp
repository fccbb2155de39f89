#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool tArmed = false;
thread_local std::size_t tCount = 0;
thread_local std::size_t tBytes = 0;

inline void noteAllocation (std::size_t size) noexcept
{
    if (tArmed)
    {
        ++tCount;
        tBytes += size;
    }
}
} // namespace

namespace gvn::test
{
AllocationCounter::AllocationCounter() noexcept : m_previouslyArmed (tArmed)
{
    tCount = 0;
    tBytes = 0;
    tArmed = true;
}

AllocationCounter::~AllocationCounter() { tArmed = m_previouslyArmed; }
std::size_t AllocationCounter::count() const noexcept { return tCount; }
std::size_t AllocationCounter::bytes() const noexcept { return tBytes; }
void AllocationCounter::reset() noexcept { tCount = 0; tBytes = 0; }
void AllocationCounter::pause() noexcept { tArmed = false; }
void AllocationCounter::resume() noexcept { tArmed = true; }

#if defined(GORVANTH_SANITIZER_BUILD)
bool AllocationCounter::available() noexcept { return false; }
#else
bool AllocationCounter::available() noexcept { return true; }
#endif
} // namespace gvn::test

#if ! defined(GORVANTH_SANITIZER_BUILD)

namespace
{
void* allocateOrThrow (std::size_t size)
{
    noteAllocation (size);
    if (size == 0)
        size = 1;
    for (;;)
    {
        if (void* p = std::malloc (size))
            return p;
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (::posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

#endif
