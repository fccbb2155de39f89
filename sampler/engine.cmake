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
            ${CMAKE_CURRENT_LIST_DIR}/engine/tests/VoiceGoldenTests.cpp
        DEPS gorvanth_sampler_engine gorvanth_samplewriter)
    if(TARGET sampler_engine_tests)
        target_compile_definitions(sampler_engine_tests PRIVATE
            GORVANTH_VOICE_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/engine/tests/golden/voice_renders.txt"
            GORVANTH_TONE_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/engine/tests/golden/tone_stage_renders.txt")
    endif()

    # Benchmark (by hand): engine cost per voice and frame against libsamplerate voices when found.
    gorvanth_add_benchmark(sampler_engine_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine/bench/SamplerEngineBench.cpp
        DEPS gorvanth_sampler_engine gorvanth_samplewriter)
    if(TARGET sampler_engine_bench AND GORVANTH_SAMPLERATE_FOUND)
        target_link_libraries(sampler_engine_bench PRIVATE PkgConfig::GORVANTH_SAMPLERATE)
        target_compile_definitions(sampler_engine_bench PRIVATE GORVANTH_HAVE_SAMPLERATE=1)
    endif()
endif()
