# Named methods on objects, the key/value text format, atomic saving, safe file names and the
# readers of outside input (bounded file reads, the UTF-8 check, folder listings, strict numbers,
# plain XML).
target_sources(gorvanth_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileSave.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BoundedFileRead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DynamicMethod.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderListing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlainXml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeFileName.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TSVSerializer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Utf8Text.cpp)

if(TARGET framework_tests)
    target_sources(framework_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/tests/AtomicFileSaveTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/OutsideInputReaderTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ObjectTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/FolderListingTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/HelperThreadsTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SafeFileNameTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/TSVSerializerTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/Utf8TextTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/JuceTextConversionTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/AllocationCounterTests.cpp)
endif()

# Cost of named calls and of the refresh pass (Google Benchmark; run by hand).
if(TARGET benchmark::benchmark)
    gorvanth_add_benchmark(objects_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/ObjectCallBench.cpp
        DEPS gorvanth_framework)
endif()
