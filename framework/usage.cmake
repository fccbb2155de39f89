# Usage counters (live plug-in objects, play counts, effect seconds) and their per-user files.
# A library of its own, GUI-free, so that the sampler and the rack both link it.
gorvanth_add_library(gorvanth_usage
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/usage/UsageCounterFiles.cpp
        ${CMAKE_CURRENT_LIST_DIR}/usage/UsageCounters.cpp
    DEPS gorvanth_framework)
target_include_directories(gorvanth_usage PUBLIC "${CMAKE_CURRENT_LIST_DIR}/usage")

gorvanth_add_test(usage_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usage/tests/UsageCounterTests.cpp
    DEPS gorvanth_usage)
