# Fuzz targets: one entry function per parser of outside input,
#     extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
# built two ways from the same source:
#   - with clang, <name>_fuzzer: a libFuzzer program (-fsanitize=fuzzer,address,undefined);
#   - in every build with tests, <name>_replay: the same entry function under a small main
#     (testsupport/FuzzReplayMain.cpp) that feeds it every file of the seed corpus, registered as
#     the CTest test fuzz_corpus_<name>, so CI replays the corpus with whatever sanitizers the
#     build has.
#
# gorvanth_add_fuzz_target(name SOURCES ... [DEPS ...] CORPUS <folder>)
#
# A new parser adds its target with this one call (in its area's CMakeLists or in fuzz/), plus a
# few small seed files in its corpus folder. tools/fuzz.sh <name> [seconds] fuzzes it longer.
function(gorvanth_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_CORPUS)
        message(FATAL_ERROR "gorvanth_add_fuzz_target(${name}): CORPUS folder missing")
    endif()
    get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE)

    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(${name}_fuzzer ${ARG_SOURCES})
        target_link_libraries(${name}_fuzzer PRIVATE ${ARG_DEPS})
        target_compile_options(${name}_fuzzer PRIVATE ${GORVANTH_WARNINGS}
            -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    endif()

    if(GORVANTH_BUILD_TESTS)
        add_executable(${name}_replay ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/testsupport/FuzzReplayMain.cpp")
        target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
        target_compile_options(${name}_replay PRIVATE ${GORVANTH_WARNINGS})
        add_test(NAME fuzz_corpus_${name} COMMAND ${name}_replay "${corpus}")
        set_tests_properties(fuzz_corpus_${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
    endif()
endfunction()
