// The oversampling filters' wide loop built for AVX-512VL (this file alone is compiled with
// -mavx512f -mavx512vl besides -mavx2 -mfma): the same source as CrossFixedIIRWide.cpp, in
// namespace IirWide::Avx512, chosen at run time through WideLoops::avx512InUse.
#include "CrossFixedIIRWide.cpp"
