# The loop library: the model of the user's MIDI loops on disk, MIDI import, loop files, the
# preview record the plug-in's loop player reads, group and loop edits, the starter loops.
# GUI-free (no gorvanth_gui, no juce_gui_* headers), so the plug-in processor links it.
gorvanth_add_library(gorvanth_loops
    SOURCES
        loops/LoopCollectionModel.cpp
        loops/LoopDisk.cpp
        loops/LoopEdits.cpp
        loops/LoopEvents.cpp
        loops/LoopExportFile.cpp
        loops/LoopFile.cpp
        loops/LoopInput.cpp
        loops/LoopNames.cpp
        loops/LoopPreview.cpp
        loops/MidiImport.cpp
        loops/StarterLoops.cpp
    DEPS gorvanth_pluginbase gorvanth_framework)
target_include_directories(gorvanth_loops PUBLIC "${CMAKE_CURRENT_LIST_DIR}/loops")

gorvanth_add_test(loops_tests
    SOURCES
        loops/tests/LoopTestSupport.cpp
        loops/tests/LoopNamesTests.cpp
        loops/tests/LoopModelTests.cpp
        loops/tests/LoopEditsTests.cpp
        loops/tests/LoopFileTests.cpp
        loops/tests/MidiImportTests.cpp
        loops/tests/LoopPreviewTests.cpp
    DEPS gorvanth_loops gorvanth_instrument_testsupport)
if(TARGET loops_tests)
    target_include_directories(loops_tests PRIVATE "${PROJECT_SOURCE_DIR}/plugin/tests/processor" "${PROJECT_SOURCE_DIR}/framework/tests")
    target_sources(loops_tests PRIVATE "${PROJECT_SOURCE_DIR}/plugin/tests/processor/ProcessorTestSupport.cpp")
endif()

# Import, store and read-back times of 2 MB MIDI files: a realistic song and crafted shapes.
gorvanth_add_benchmark(midi_import_bench
    SOURCES loops/bench/MidiImportBench.cpp
    DEPS gorvanth_loops)
if(TARGET midi_import_bench)
    target_include_directories(midi_import_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/loops/tests")
endif()
