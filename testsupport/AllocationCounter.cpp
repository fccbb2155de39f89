#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// The counter lives at the C level: the test program's malloc, calloc, realloc, free and the
// aligned allocators are replaced here (ELF interposition: the executable's definitions win over
// the C library's, for every shared library too), and they forward to the C library's own
// allocator. So JUCE's containers (HeapBlock: malloc/realloc), std::calloc rings and operator new
// (which the C++ library builds on malloc) are all counted once.

namespace
{
// Initial-exec TLS: reading these never allocates (no lazy TLS block behind them).
__attribute__ ((tls_model ("initial-exec"))) thread_local bool tArmed = false;
__attribute__ ((tls_model ("initial-exec"))) thread_local bool tFailing = false;
__attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t tCount = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t tBytes = 0;

/** Counts one allocation; false when this thread asked allocations to fail. */
inline bool noteAllocation (std::size_t size) noexcept
{
    if (tArmed)
    {
        ++tCount;
        tBytes += size;
    }
    return ! tFailing;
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

FailingAllocations::FailingAllocations() noexcept : m_previouslyFailing (tFailing) { tFailing = true; }
FailingAllocations::~FailingAllocations() { tFailing = m_previouslyFailing; }

#if defined(GORVANTH_SANITIZER_BUILD)
bool AllocationCounter::available() noexcept { return false; }
#else
bool AllocationCounter::available() noexcept { return true; }
#endif
} // namespace gvn::test

#if ! defined(GORVANTH_SANITIZER_BUILD)

// The C library's own allocator, under the names glibc exports for exactly this purpose.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    return noteAllocation (size) ? __libc_malloc (size) : nullptr;
}

void* calloc (std::size_t count, std::size_t size)
{
    return noteAllocation (count * size) ? __libc_calloc (count, size) : nullptr;
}

void* realloc (void* p, std::size_t size)
{
    if (p != nullptr && size == 0)
        return __libc_realloc (p, size); // frees
    return noteAllocation (size) ? __libc_realloc (p, size) : nullptr;
}

void free (void* p)
{
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    return noteAllocation (size) ? __libc_memalign (alignment, size) : nullptr;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    return noteAllocation (size) ? __libc_memalign (alignment, size) : nullptr;
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    if (! noteAllocation (size))
        return 12; // ENOMEM
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12;
    *result = p;
    return 0;
}
}

namespace
{
void* allocateOrThrow (std::size_t size)
{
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
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (::posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

// operator new is kept here (on the counted malloc) so that the count does not depend on how
// the C++ library builds its own.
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
