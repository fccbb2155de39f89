# Helpers every area uses to declare its libraries, tests and benchmarks.

set(GORVANTH_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# gorvanth_add_library(name SOURCES ... [DEPS ...])
# A static library of one area. JUCE comes through gorvanth_juce (compiled once), linked PUBLIC so
# its include paths and module definitions reach everything that links the library.
function(gorvanth_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC gorvanth_juce ${ARG_DEPS})
    target_compile_options(${name} PRIVATE ${GORVANTH_WARNINGS})
    set_target_properties(${name} PROPERTIES
        VISIBILITY_INLINES_HIDDEN ON CXX_VISIBILITY_PRESET hidden)
endfunction()

# gorvanth_add_test(name SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest program per area; each test case becomes one CTest test.
function(gorvanth_add_test name)
    if(NOT GORVANTH_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE gorvanth_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${GORVANTH_WARNINGS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# gorvanth_add_benchmark(name SOURCES ... [DEPS ...])
# Benchmarks are built with everything else but only run by hand (see README).
function(gorvanth_add_benchmark name)
    if(NOT GORVANTH_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(TARGET benchmark::benchmark)
        target_link_libraries(${name} PRIVATE benchmark::benchmark)
    endif()
    target_compile_options(${name} PRIVATE ${GORVANTH_WARNINGS})
endfunction()
