# The AMP effect: amplifier stages of the sixteen models, triode tables, tone stack, impulse
# responses (generated at first use by AmpImpulseResponses.cpp) and the effect itself.
gorvanth_add_library(gorvanth_rack_amp
    SOURCES
        amp/TriodeTables.cpp
        amp/AmpModels.cpp
        amp/AmpStages.cpp
        amp/ToneStack.cpp
        amp/IRKernelData.cpp
        amp/AmpImpulseResponses.cpp
        amp/AmpEqualiser.cpp
        amp/Amp.cpp
        amp/AmpWideKernels.cpp
        amp/AmpWideKernels512.cpp
    DEPS gorvanth_rack_framework gorvanth_rack_effects gorvanth_vesk)
target_include_directories(gorvanth_rack_amp PUBLIC "${CMAKE_CURRENT_LIST_DIR}/amp")
# The AVX2/FMA loops and their AVX-512VL build, chosen at run time (WideLoops::inUse,
# WideLoops::avx512InUse); everything else stays baseline x86-64.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/amp/AmpWideKernels.cpp" PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/amp/AmpWideKernels512.cpp" PROPERTIES
    COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512vl;-mprefer-vector-width=256")

gorvanth_add_test(rack_amp_tests
    SOURCES
        amp/tests/AmpStageTests.cpp
        amp/tests/AmpDataTests.cpp
        amp/tests/AmpEffectTests.cpp
        amp/tests/AmpGoldenTests.cpp
    DEPS gorvanth_rack_amp gorvanth_rack_testhost)
if(TARGET rack_amp_tests)
    target_compile_definitions(rack_amp_tests PRIVATE
        GORVANTH_AMP_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/amp/tests/golden/amp_stage_renders.txt")
endif()

gorvanth_add_benchmark(amp_bench
    SOURCES amp/bench/AmpBench.cpp
    DEPS gorvanth_rack_amp gorvanth_rack_testhost)
