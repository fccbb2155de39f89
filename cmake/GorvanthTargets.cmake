# Helpers every area uses to declare its libraries, tests and benchmarks.

set(GORVANTH_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# A warning in the project's own code fails the build (JUCE's sources, compiled in gorvanth_juce
# and the plug-in wrappers, never get these options). On by default in an ordinary g++ build, the
# compiler the tree is kept warning-free with; -DGORVANTH_WERROR=OFF turns it off (a newer
# compiler's new warnings), and a clang build (the fuzz targets) turns it on by hand. Sanitizer
# instrumentation misleads g++'s flow analysis (values "may be used uninitialized" inside the
# standard library, writes "into a region of size 1" after inlined fills), so a sanitizer build
# keeps warnings as warnings: the ordinary build is the one that holds the tree to no warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    option(GORVANTH_WERROR "Warnings in the project's own code are errors" ON)
else()
    option(GORVANTH_WERROR "Warnings in the project's own code are errors" OFF)
endif()
if(GORVANTH_WERROR AND "${GORVANTH_SANITIZE}" STREQUAL "")
    list(APPEND GORVANTH_WARNINGS -Werror)
endif()
if(NOT "${GORVANTH_SANITIZE}" STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND GORVANTH_WARNINGS -Wno-maybe-uninitialized)
endif()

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
    set_target_properties(${name} PROPERTIES GORVANTH_TEST_PROGRAM ON)
    target_link_libraries(${name} PRIVATE gorvanth_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${GORVANTH_WARNINGS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# Every program a user or the build runs from the command line (tools and benchmarks) is made by
# gorvanth_add_tool or gorvanth_add_benchmark. Each links gorvanth_program_trace (the framework's
# trace lines stay off unless asked for, framework/ProgramTrace.cpp) and joins the global list
# GORVANTH_PROGRAMS, from which tools_tests runs every one (tools/tests).
function(_gorvanth_add_program name kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;RUN" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} gorvanth_program_trace)
    target_compile_options(${name} PRIVATE ${GORVANTH_WARNINGS})
    set_target_properties(${name} PROPERTIES GORVANTH_PROGRAM_KIND ${kind} GORVANTH_PROGRAM_RUN "${ARG_RUN}")
    set_property(GLOBAL APPEND PROPERTY GORVANTH_PROGRAMS ${name})
endfunction()

# gorvanth_add_tool(name SOURCES ... [DEPS ...] [RUN argument ...])
# A generator, dump or helper program. RUN: the arguments of a short real run (seconds at most)
# that tools_tests makes in an empty folder, where it must succeed without a framework trace line.
function(gorvanth_add_tool name)
    _gorvanth_add_program(${name} tool ${ARGN})
endfunction()

# gorvanth_add_benchmark(name SOURCES ... [DEPS ...])
# Benchmarks are built with everything else but only run by hand (see README). Each links the
# header-only gorvanth_bench_support (tools/benchsupport: BenchArguments.h checks the command line).
function(gorvanth_add_benchmark name)
    if(NOT GORVANTH_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    _gorvanth_add_program(${name} benchmark SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} gorvanth_bench_support)
    if(TARGET benchmark::benchmark)
        target_link_libraries(${name} PRIVATE benchmark::benchmark)
    endif()
endfunction()
