# The rack framework: effect base class and type table, the effect chain, and the test host
# that declares effect parameters from a table on a real plug-in. The DSP primitives the effects
# share (pedal filter bank, oversampling, oscillators, pitch shift) join gorvanth_rack_dsp.
target_sources(gorvanth_rack_dsp PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/dsp/PedalFilterBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/CrossUpSampleProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/ModulationOscillators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/PitchShiftDelay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/ShaperTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/TonePresetTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/LagrangeRateConverter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/WideLoops.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/CrossFixedIIRWide.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dsp/CrossFixedIIRWide512.cpp)
# The oversampling filters' AVX2/FMA loop and its AVX-512VL build, chosen at run time
# (WideLoops::inUse, WideLoops::avx512InUse); everything else stays baseline x86-64.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/CrossFixedIIRWide.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/CrossFixedIIRWide512.cpp PROPERTIES
    COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512vl;-mprefer-vector-width=256")

gorvanth_add_library(gorvanth_rack_framework
    SOURCES
        framework/RackEffectTypes.cpp
        framework/RackEffect.cpp
        framework/RackEffectSystem.cpp
    DEPS gorvanth_pluginbase gorvanth_usage gorvanth_rack_dsp)
target_include_directories(gorvanth_rack_framework PUBLIC "${CMAKE_CURRENT_LIST_DIR}/framework")

# Tests and benchmarks of every rack area host effects on this small plug-in.
gorvanth_add_library(gorvanth_rack_testhost
    SOURCES framework/testing/RackTestHost.cpp
    DEPS gorvanth_rack_framework gorvanth_param_table)
target_include_directories(gorvanth_rack_testhost PUBLIC "${CMAKE_CURRENT_LIST_DIR}/framework/testing")
# RackEffectChecks.h (header only) holds property checks for effect test programs.

if(TARGET rack_dsp_tests)
    target_sources(rack_dsp_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/PedalFilterBankTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/OversamplingTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/ModulationOscillatorTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dsp/tests/PitchShiftDelayTests.cpp)
endif()

gorvanth_add_test(rack_framework_tests
    SOURCES
        framework/tests/RackEffectTests.cpp
        framework/tests/RackEffectSystemTests.cpp
        framework/tests/ChainCrossfadeTests.cpp
        framework/tests/BlockTransportTests.cpp
    DEPS gorvanth_rack_testhost)

gorvanth_add_benchmark(rack_bench
    SOURCES bench/RackBench.cpp
    DEPS gorvanth_rack_testhost gorvanth_bench_support)
