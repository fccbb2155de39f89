#include "DFDSample.h"

#include "QrmException.h"

#include <algorithm>
#include <cstring>

namespace qrm
{
namespace
{
[[noreturn]] void fail (const impl::ErrorSite& site)
{
    throw Exception (site.message, DFDSampleErrors::source, site.line);
}
} // namespace

int64_t DFDSample::preloadFramesFor (int preloadBytes, int64_t lengthFrames) noexcept
{
    const int64_t configured = std::max<int64_t> (0, ((int64_t) preloadBytes + extraPreloadBytes) / 3);
    return std::max<int64_t> (0, std::min (configured, lengthFrames));
}

size_t DFDSample::headBytesFor (int preloadBytes, int64_t lengthFrames) noexcept
{
    return (size_t) std::max<int64_t> (preloadFramesFor (preloadBytes, lengthFrames), 1) * 3;
}

DFDSample::DFDSample (const juce::File& file, int64_t startFrame, int64_t lengthFrames, int preloadBytes,
                      int64_t loopStartFrame)
    : DFDSample (impl::Wav24File (file), startFrame, lengthFrames, preloadBytes, loopStartFrame, {}, 0)
{
}

DFDSample::DFDSample (impl::Wav24File&& file, int64_t startFrame, int64_t lengthFrames, int preloadBytes,
                      int64_t loopStartFrame, juce::HeapBlock<uint8_t> head, size_t headBlockBytes)
    : m_file (std::move (file))
{
    const int64_t dataFrames = m_file.getDataFrames();

    // The region comes from a catalogue (outside input): it must lie inside the data, and a
    // loop needs at least one frame between its start and the end. The start is checked first,
    // so that dataFrames - startFrame cannot overflow.
    if (startFrame < 0 || startFrame > dataFrames)
        fail (DFDSampleErrors::regionOutside);
    m_region.startFrame = startFrame;
    m_region.lengthFrames = lengthFrames == -1 ? dataFrames - startFrame : lengthFrames;
    m_region.loopStartFrame = loopStartFrame;
    if (m_region.lengthFrames < 0 || m_region.lengthFrames > dataFrames - startFrame)
        fail (DFDSampleErrors::regionOutside);
    if (loopStartFrame < -1 || (loopStartFrame >= 0 && loopStartFrame >= m_region.lengthFrames))
        fail (DFDSampleErrors::loopOutside);

    m_preloadLength = (int) preloadFramesFor (preloadBytes, m_region.lengthFrames);
    // The head is read straight into a block that is not cleared first (a library holds
    // thousands of heads, and clearing each before the read is overwritten doubles the memory
    // traffic of a load); only what the read did not deliver is cleared.
    const auto headBytes = headBytesFor (preloadBytes, m_region.lengthFrames);
    if (head != nullptr && headBlockBytes >= headBytes)
        m_preload = std::move (head);
    else
        m_preload.malloc (headBytes);
    if (m_preload == nullptr)
        throw std::bad_alloc();

    int64_t delivered = 0;
    if (m_preloadLength > 0)
    {
        const auto status = m_file.readFrames (m_region, 0, m_preloadLength, m_preload.get(), &delivered);
        if (status == impl::ReadStatus::failure)
            fail (DFDSampleErrors::preloadFailed);
        delivered = std::clamp<int64_t> (delivered, 0, m_preloadLength);
    }
    std::memset (m_preload.get() + delivered * 3, 0, headBytes - (size_t) delivered * 3);
}

DFDSample::~DFDSample() = default;

impl::ReadStatus DFDSample::readFrames (int64_t first, int64_t count, uint8_t* dest, int64_t* framesDelivered) const
{
    return m_file.readFrames (m_region, first, count, dest, framesDelivered);
}

int DFDSample::readFloat (float*& out, int64_t& position, unsigned& count) const noexcept
{
    const auto n = position < 0 ? 0 : (int) std::max<int64_t> (0, std::min<int64_t> ((int64_t) count, m_preloadLength - position));
    if (n > 0)
        Sample24::toFloats (m_preload.get() + position * 3, out, n);
    out += n;
    position += n;
    count -= (unsigned) n;
    return n;
}

int DFDSample::readRaw (uint8_t*& out, int64_t& position, int& count) const noexcept
{
    const auto n = position < 0 ? 0 : (int) std::max<int64_t> (0, std::min<int64_t> (count, m_preloadLength - position));
    if (n > 0)
        std::memcpy (out, m_preload.get() + position * 3, (size_t) n * 3);
    out += n * 3;
    position += n;
    count -= n;
    return n;
}

int DFDSample::readInt (int32_t*& out, int64_t& position, int& count) const noexcept
{
    const auto n = position < 0 ? 0 : (int) std::max<int64_t> (0, std::min<int64_t> (count, m_preloadLength - position));
    for (int i = 0; i < n; ++i)
        out[i] = Sample24::toInt (m_preload.get() + (position + i) * 3);
    out += n;
    position += n;
    count -= n;
    return n;
}
} // namespace qrm
