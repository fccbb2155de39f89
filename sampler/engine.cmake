# Sampler voice engine: HSampler with its 64 voices, the host-block FIFO, the tone stage and the
# processor-facing output stage.
if(TARGET gorvanth_sampler_voicesource)
    gorvanth_add_library(gorvanth_sampler_engine
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/engine/SIMDProcessor.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/HVoice.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/HVoiceRender.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/HSampler.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/HSamplerVoices.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/SamplerProcessor.cpp
        DEPS gorvanth_sampler_voicesource gorvanth_framework)

    gorvanth_add_test(sampler_engine_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/engine/tests/EngineTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/tests/SamplerEngineTests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/tests/VoiceStartReleaseTests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/engine/tests/VoiceRenderTests.cpp
        DEPS gorvanth_sampler_engine gorvanth_samplewriter)

    gorvanth_add_benchmark(sampler_engine_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/bench/SamplerEngineBench.cpp
        DEPS gorvanth_sampler_engine gorvanth_samplewriter)
endif()
