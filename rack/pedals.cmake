# The drive pedals (rack/pedals/): one class per pedal on the shared pedal helpers
# (rack/pedals/shared/: knob texts, fixed banks, work buffers, the drive curves and tone presets).
# ShaperTable, TonePresetTable and the fast exp2/log2 live in gorvanth_rack_dsp for every effect.
gorvanth_add_library(gorvanth_rack_pedals
    SOURCES
        pedals/shared/PedalSupport.cpp
        pedals/shared/DriveCurves.cpp
        pedals/shared/TonePresets.cpp
        pedals/BassGuy.cpp
        pedals/BigBuff.cpp
        pedals/Brit800.cpp
        pedals/DriveSound.cpp
        pedals/FullOD.cpp
        pedals/FuzzFuzz.cpp
        pedals/HammerMetal.cpp
        pedals/MainTank.cpp
        pedals/Overdrive.cpp
        pedals/Screamer.cpp
        pedals/SuperDrunk.cpp
        pedals/TenderRev.cpp
        pedals/Voc30.cpp
        pedals/PedalTypes.cpp
    DEPS gorvanth_rack_framework)
target_include_directories(gorvanth_rack_pedals PUBLIC "${CMAKE_CURRENT_LIST_DIR}/pedals")

gorvanth_add_test(rack_pedals_tests
    SOURCES
        pedals/tests/PedalHelperTests.cpp
        pedals/tests/PedalPropertySuite.cpp
        pedals/tests/DrivePedalSuiteTests.cpp
        pedals/tests/DrivePedalTests.cpp
        pedals/tests/DrivePedalGoldenTests.cpp
    DEPS gorvanth_rack_pedals gorvanth_rack_testhost)
if(TARGET rack_pedals_tests)
    target_compile_definitions(rack_pedals_tests PRIVATE
        GORVANTH_PEDALS_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/pedals/tests/golden/drive_pedal_renders.txt")
endif()

gorvanth_add_benchmark(pedals_bench
    SOURCES pedals/bench/PedalsBench.cpp
    DEPS gorvanth_rack_pedals gorvanth_rack_testhost)

# The Screamer's AVX-512VL loop is a function-level target: no contraction anywhere in the file, so
# that it keeps the bits of its SSE2 form (AVX-512F brings fused multiply-adds).
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/pedals/Screamer.cpp" PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
