// The AMP's wide loops built for AVX-512VL (this file alone is compiled with -mavx512f -mavx512vl
// besides -mavx2 -mfma): the same source as AmpWideKernels.cpp, in namespace AmpWide::Avx512,
// chosen at run time through WideLoops::avx512InUse. The loops still work on 256-bit vectors;
// what they gain is 32 vector registers, so the tube loop's memories stay out of the stack.
#include "AmpWideKernels.cpp"
