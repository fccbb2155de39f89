# Sample library: name grammar, catalogue, patch, pick and round robin, loader thread.
gorvanth_add_library(gorvanth_sampler_library
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/library/SampleName.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/SampleCatalogue.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/SamplePatch.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/SamplePick.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/SampleLoadThread.cpp
    DEPS gorvanth_thalvern gorvanth_performance gorvanth_appdata gorvanth_framework ZLIB::ZLIB Threads::Threads)
target_include_directories(gorvanth_sampler_library PUBLIC "${CMAKE_CURRENT_LIST_DIR}/library")

# Writes library folders in the loader's format (the generator and tests).
gorvanth_add_library(gorvanth_sampler_library_writer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/library/SampleLibraryWriter.cpp
    DEPS gorvanth_sampler_library gorvanth_samplewriter)

# The loader's dialogs on JUCE's message thread (GUI deliverables only).
gorvanth_add_library(gorvanth_sampler_library_gui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/library/gui/JuceSampleLibraryPrompts.cpp
    DEPS gorvanth_sampler_library)
target_include_directories(gorvanth_sampler_library_gui PUBLIC "${CMAKE_CURRENT_LIST_DIR}/library/gui")

gorvanth_add_test(sampler_library_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/library/tests/LibraryTestSupport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/tests/SampleNameTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/tests/SamplePatchTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/tests/LoadThreadTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/library/tests/MalformedLibraryTests.cpp
    DEPS gorvanth_sampler_library_writer gorvanth_sampler_library_gui)

gorvanth_add_benchmark(sampler_library_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/library/bench/LibraryBench.cpp
    DEPS gorvanth_makelib)
