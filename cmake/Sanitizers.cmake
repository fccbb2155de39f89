# Sanitizer builds, chosen with -DGORVANTH_SANITIZE=address, =thread or =fuzz (clang).
if(GORVANTH_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_options(-DGORVANTH_SANITIZER_BUILD=1)
elseif(GORVANTH_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_options(-DGORVANTH_SANITIZER_BUILD=1)
elseif(GORVANTH_SANITIZE STREQUAL "fuzz")
    # The fuzzing build (clang only): everything carries libFuzzer's coverage, ASan and UBSan;
    # the <name>_fuzzer programs add libFuzzer's main (cmake/GorvanthFuzz.cmake, tools/fuzz.sh).
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "GORVANTH_SANITIZE=fuzz needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_options(-DGORVANTH_SANITIZER_BUILD=1)
elseif(NOT GORVANTH_SANITIZE STREQUAL "")
    message(FATAL_ERROR "GORVANTH_SANITIZE must be empty, 'address', 'thread' or 'fuzz'")
endif()

# CTest runs every test of an AddressSanitizer build with UBSan's stack traces (a report stops
# the test either way: nothing recovers), so `ctest` in the build folder, tools/run-tests.sh and
# tools/fuzz-replay.sh show where undefined behaviour came from. The script is read by ctest
# before it starts any test and keeps what the caller's environment already sets. No LeakSanitizer
# suppressions: the whole suite runs leak-free, JUCE and the system libraries under it included.
if(GORVANTH_SANITIZE STREQUAL "address" OR GORVANTH_SANITIZE STREQUAL "fuzz")
    set(_gorvanth_sanitizer_env "${CMAKE_BINARY_DIR}/SanitizerTestEnvironment.cmake")
    file(WRITE "${_gorvanth_sanitizer_env}"
        "if(NOT DEFINED ENV{UBSAN_OPTIONS})\n"
        "    set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1\")\n"
        "endif()\n")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${_gorvanth_sanitizer_env}")
endif()

# (GORVANTH_SANITIZER_BUILD is passed as an option, not a directory definition, so that a target
# can drop it with the sanitizer flags.)
# GORVANTH_SANITIZE_JUCE=OFF compiles the JUCE modules as the ordinary build does (no sanitizers,
# the build type's own optimisation, the same command line), so that the sanitizer replay run after
# the ordinary build in CI takes them from ccache instead of compiling an instrumented JUCE again.
# The project's own code stays instrumented; ASan and UBSan still see every call it makes.
option(GORVANTH_SANITIZE_JUCE "Instrument the JUCE modules too in a sanitizer build" ON)

# Gives `target` (a JUCE module library) the ordinary build's compile command when
# GORVANTH_SANITIZE_JUCE is OFF; call it after the target's definitions are complete.
function(gorvanth_compile_like_the_ordinary_build target)
    if(GORVANTH_SANITIZE STREQUAL "" OR GORVANTH_SANITIZE_JUCE)
        return()
    endif()
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)
endfunction()
