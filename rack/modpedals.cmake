# The modulation and pitch pedals (rack/pedals/): Chorus, Flanger, Phaser, Tremolo, Wahwah,
# Talker, WahX, Stepper, Octave and PitchPedal on the tempo step of rack/pedals/shared/TempoSyncedLfo.
gorvanth_add_library(gorvanth_rack_modpedals
    SOURCES
        pedals/shared/TempoSyncedLfo.cpp
        pedals/Chorus.cpp
        pedals/Flanger.cpp
        pedals/Phaser.cpp
        pedals/Tremolo.cpp
        pedals/Wahwah.cpp
        pedals/Talker.cpp
        pedals/Stepper.cpp
        pedals/WahX.cpp
        pedals/Octave.cpp
        pedals/PitchPedal.cpp
        pedals/ModulationPedalTypes.cpp
    DEPS gorvanth_rack_pedals)

# The generic pedal property suite runs over these pedals in the drive pedals' test program.
if(TARGET rack_pedals_tests)
    target_sources(rack_pedals_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/pedals/tests/ModulationPedalSuiteTests.cpp")
    target_link_libraries(rack_pedals_tests PRIVATE gorvanth_rack_modpedals)
endif()

gorvanth_add_test(rack_modpedals_tests
    SOURCES
        pedals/tests/TempoSyncedLfoTests.cpp
        pedals/tests/ModulationPedalTests.cpp
        pedals/tests/PitchAndWahTests.cpp
    DEPS gorvanth_rack_modpedals gorvanth_rack_testhost)

if(TARGET pedals_bench)
    target_link_libraries(pedals_bench PRIVATE gorvanth_rack_modpedals)
endif()
