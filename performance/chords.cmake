# Chord dictionary (the user's "chords_mapping" file), chord detection, and the built-in chord
# mapping texts, which tools/chordgen generates at build time from the chord table.
set(gorvanth_chordfiles_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(gorvanth_chordfiles_cpp "${gorvanth_chordfiles_dir}/DefaultChordFiles.cpp")
add_custom_command(
    OUTPUT "${gorvanth_chordfiles_cpp}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${gorvanth_chordfiles_dir}"
    COMMAND chordgen --cpp "${gorvanth_chordfiles_cpp}"
    DEPENDS chordgen
    COMMENT "Generating the built-in chord mapping texts"
    VERBATIM)

gorvanth_add_library(gorvanth_chords
    SOURCES
        chords/BarChordDict.cpp
        chords/ChordDetection.cpp
        chords/ChordFileNotifier.cpp
        chords/ChordMappingFile.cpp
        chords/ChordResources.cpp
        "${gorvanth_chordfiles_cpp}"
    DEPS gorvanth_performance)

gorvanth_add_test(performance_chords_tests
    SOURCES
        tests/chords/BarChordDetectorTests.cpp
        tests/chords/BarChordDictTests.cpp
        tests/chords/ChordMappingFileTests.cpp
        tests/chords/DefaultChordFileTests.cpp
        tests/chords/ChordDetectionTests.cpp
        tests/dyna/DynaTablesTests.cpp
    DEPS gorvanth_chords gorvanth_dyna gorvanth_performance_engine)
