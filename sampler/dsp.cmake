# Sampler DSP building blocks: smoothed parameters, resampling kernels, history window and
# vibrato curves, ramps and voice filters; and, on the streaming readers, the voice source chain.
gorvanth_add_library(gorvanth_sampler_dsp
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/dsp/SmoothedParam.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/ResamplerKernel.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/HistoryReader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/VibratoCurves.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/Ramps.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/VoiceFilters.cpp
    DEPS gorvanth_rack_dsp gorvanth_framework)

pkg_check_modules(GORVANTH_FFTW3F IMPORTED_TARGET fftw3f)
pkg_check_modules(GORVANTH_SAMPLERATE IMPORTED_TARGET samplerate)

set(_sampler_dsp_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/SmoothedParamTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/ResamplerKernelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/HistoryAndVibratoTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/RampAndFilterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/BadControlValueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/ResamplerBandEdgeTests.cpp)
set(_sampler_dsp_test_deps gorvanth_sampler_dsp)
set(_sampler_dsp_bench_deps gorvanth_sampler_dsp)

# The voice source chain plays the streaming readers.
if(TARGET gorvanth_sampler_streaming AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/dsp/VoiceSourceChain.cpp")
    gorvanth_add_library(gorvanth_sampler_voicesource
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/dsp/VoiceSourceChain.cpp
        DEPS gorvanth_sampler_dsp gorvanth_sampler_streaming)
    if(TARGET gorvanth_samplewriter)
        list(APPEND _sampler_dsp_test_sources ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/VoiceSourceChainTests.cpp)
        list(APPEND _sampler_dsp_test_deps gorvanth_sampler_voicesource gorvanth_samplewriter)
        list(APPEND _sampler_dsp_bench_deps gorvanth_sampler_voicesource gorvanth_samplewriter)
    endif()
endif()

if(GORVANTH_FFTW3F_FOUND)
    list(APPEND _sampler_dsp_test_deps PkgConfig::GORVANTH_FFTW3F)
    list(APPEND _sampler_dsp_bench_deps PkgConfig::GORVANTH_FFTW3F)
endif()

gorvanth_add_test(sampler_dsp_tests
    SOURCES ${_sampler_dsp_test_sources}
    DEPS ${_sampler_dsp_test_deps})
if(TARGET sampler_dsp_tests AND GORVANTH_FFTW3F_FOUND)
    target_compile_definitions(sampler_dsp_tests PRIVATE GORVANTH_HAVE_FFTW=1)
endif()

# Benchmark: cost per voice and block of the source chain and of each resample level, with a
# quality and speed comparison against libsamplerate (run by hand).
if(GORVANTH_BUILD_BENCHMARKS AND TARGET gorvanth_sampler_voicesource AND GORVANTH_FFTW3F_FOUND)
    gorvanth_add_benchmark(sampler_dsp_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/dsp/bench/SamplerDspBench.cpp
        DEPS ${_sampler_dsp_bench_deps} gorvanth_bench_support)
    if(GORVANTH_SAMPLERATE_FOUND)
        target_link_libraries(sampler_dsp_bench PRIVATE PkgConfig::GORVANTH_SAMPLERATE)
        target_compile_definitions(sampler_dsp_bench PRIVATE GORVANTH_HAVE_SAMPLERATE=1)
    endif()
endif()
