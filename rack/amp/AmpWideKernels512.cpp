// The AMP's wide loops built for AVX-512VL (this file alone is compiled with -mavx512f -mavx512vl
// besides -mavx2 -mfma): the same source as AmpWideKernels.cpp, in namespace AmpWide::Avx512,
// chosen at run time through WideLoops::avx512InUse. The tube and distortion loops still work on
// 256-bit vectors (the distortion loop gains the 32 registers); the response runs on 512-bit ones.
#include "AmpWideKernels.cpp"
