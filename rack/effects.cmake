# The rack's EQ, dynamics, delay and reverb effects.
gorvanth_add_library(gorvanth_rack_effects
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/effects/Boost.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/Compressor.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/EQ12.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/PEQ.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/Utility.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/PingpongDelay.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/TapDelay.cpp
        ${CMAKE_CURRENT_LIST_DIR}/effects/HReverb.cpp
    DEPS gorvanth_rack_framework)
target_include_directories(gorvanth_rack_effects PUBLIC "${CMAKE_CURRENT_LIST_DIR}/effects")

gorvanth_add_test(rack_effects_tests
    SOURCES
        effects/tests/EffectTables.h
        effects/tests/EqAndDynamicsTests.cpp
        effects/tests/DelayAndReverbTests.cpp
        effects/tests/ValueTextTests.cpp
        effects/tests/RobustnessTests.cpp
    DEPS gorvanth_rack_effects gorvanth_rack_testhost)

# The bench renders through the test tables and rigs (header only, with the test support's
# signals), so it is built where the test support is.
if(TARGET gorvanth_testsupport)
    gorvanth_add_benchmark(rack_effects_bench
        SOURCES bench/RackEffectsBench.cpp
        DEPS gorvanth_rack_effects gorvanth_rack_testhost gorvanth_testsupport)
endif()
