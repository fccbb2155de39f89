# The string side of the performance engine: pluck records, the two pluck timelines, the strum
# builder and humanisation, the hand model, pluck articulation and the appointed strings.
gorvanth_add_library(gorvanth_performance_strings
    SOURCES
        strings/AppointedRequestQueue.cpp
        strings/GuitarStrings.cpp
        strings/PluckArticulation.cpp
        strings/StrPluck.cpp
        strings/StrPluckTimeline.cpp
        strings/StrumBuilder.cpp
    DEPS gorvanth_performance_engine gorvanth_dyna)

gorvanth_add_test(performance_strings_tests
    SOURCES
        engine/tests/EngineTestRig.cpp
        strings/tests/ArticulationTests.cpp
        strings/tests/GoldenPluckTraceTests.cpp
        strings/tests/HandModelTests.cpp
        strings/tests/PluckRecordTests.cpp
        strings/tests/StrumTests.cpp
        strings/tests/TimelineTests.cpp
    DEPS gorvanth_performance_strings)
if(TARGET performance_strings_tests)
    target_compile_definitions(performance_strings_tests PRIVATE
        GORVANTH_STRINGS_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/strings/tests/golden")
endif()

gorvanth_add_benchmark(performance_engine_bench
    SOURCES
        engine/tests/EngineTestRig.cpp
        strings/bench/PerformanceEngineBench.cpp
    DEPS gorvanth_performance_strings gorvanth_testsupport)
