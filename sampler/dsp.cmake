# Sampler DSP building blocks: smoothed parameters, resampling kernels, history window and
# vibrato curves, and the voice source chain.
gorvanth_add_library(gorvanth_sampler_dsp
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dsp/SmoothedParam.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/ResamplerKernel.cpp
    DEPS gorvanth_rack_dsp)

pkg_check_modules(GORVANTH_FFTW3F IMPORTED_TARGET fftw3f)
pkg_check_modules(GORVANTH_SAMPLERATE IMPORTED_TARGET samplerate)

set(_sampler_dsp_test_deps gorvanth_sampler_dsp)
if(GORVANTH_FFTW3F_FOUND)
    list(APPEND _sampler_dsp_test_deps PkgConfig::GORVANTH_FFTW3F)
endif()

gorvanth_add_test(sampler_dsp_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/SmoothedParamTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/ResamplerKernelTests.cpp
    DEPS ${_sampler_dsp_test_deps})
if(TARGET sampler_dsp_tests AND GORVANTH_FFTW3F_FOUND)
    target_compile_definitions(sampler_dsp_tests PRIVATE GORVANTH_HAVE_FFTW=1)
endif()
