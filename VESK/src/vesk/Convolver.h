#pragma once

#include <ostrel/RefCountObject.h>

namespace vesk
{
/** A block convolver: chunks of a fixed process size in, as many output samples out, per call. */
class Convolver : public ostrel::RefCountObject
{
public:
    ~Convolver() override = default;

    /** Prepares for chunks of proc_size samples and a kernel of kern_size samples; the last four
        values are for other implementations. Not on the audio thread. */
    virtual void init (unsigned int proc_size, unsigned int kern_size, unsigned int, unsigned int, unsigned int, unsigned int) = 0;

    /** Asks for the signal history to be forgotten at the start of the next processing call; any thread. */
    virtual void clear_buffer() = 0;

    /** The kernel becomes the first kern_size samples of data, padded with silence. */
    virtual void set_kernel (const float* data, unsigned int length) = 0;

    /** The kernel becomes silence. */
    virtual void zero_kernel() = 0;

    /** Reads one chunk from in and writes one chunk to out (in and out may be the same buffer). */
    virtual void process_online (const float* in, float* out) = 0;

    /** The same as process_online. */
    virtual void process_offline (const float* in, float* out) = 0;
};
} // namespace vesk
