# Disk streaming: the disk-reading thread "SampleReadingThread" and the streaming sample reader.
gorvanth_add_library(gorvanth_sampler_streaming
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/streaming/AsyncFileReadManager.cpp
        ${CMAKE_CURRENT_LIST_DIR}/streaming/DFDSampleReader.cpp
    DEPS gorvanth_thalvern gorvanth_framework Threads::Threads)
target_include_directories(gorvanth_sampler_streaming PUBLIC "${CMAKE_CURRENT_LIST_DIR}/streaming")

gorvanth_add_test(sampler_streaming_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/streaming/tests/StreamingTestFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/streaming/tests/SampleReaderTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/streaming/tests/ReadManagerTests.cpp
    DEPS gorvanth_sampler_streaming gorvanth_samplewriter)
if(TARGET sampler_streaming_tests)
    # The sample-file fixtures (ramps, float views) are shared with the file-format tests.
    target_include_directories(sampler_streaming_tests PRIVATE "${PROJECT_SOURCE_DIR}/Thalvern/tests")
endif()

gorvanth_add_benchmark(sampler_streaming_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/streaming/bench/StreamingBench.cpp
    DEPS gorvanth_sampler_streaming gorvanth_samplewriter)
