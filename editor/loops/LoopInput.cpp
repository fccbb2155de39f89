/*
 * Reads a file or a stream into a memory block under a size cap, and leaves the block empty when
 * the cap is exceeded.
 */
#include "LoopInput.h"

#include "BoundedFileRead.h"

namespace LoopInput
{
Status readFile (const juce::File& file, size_t cap, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto read = BoundedFileRead::read (file, cap);
    if (read.problem == BoundedFileRead::Problem::tooLarge)
        return Status::tooLarge;
    if (! read.ok())
        return Status::cannotOpen;
    bytes.replaceAll (read.bytes.data(), read.bytes.size());
    return Status::ok;
}

Status readStream (juce::InputStream& in, size_t cap, juce::MemoryBlock& bytes)
{
    bytes.reset();
    char buffer[65536];
    size_t total = 0;
    for (;;)
    {
        // Asking for one byte past the cap tells a full stream from one that is too long. With a
        // cap of 2097152, 32 full buffers reach it exactly and the next read asks for 1 byte;
        // getting it means tooLarge.
        const auto want = (int) std::min (sizeof (buffer), cap + 1 - total);
        const auto got = in.read (buffer, want);
        if (got <= 0)
            break;
        bytes.append (buffer, (size_t) got);
        total += (size_t) got;
        if (total > cap)
        {
            bytes.reset();
            return Status::tooLarge;
        }
    }
    return Status::ok;
}
} // namespace LoopInput
