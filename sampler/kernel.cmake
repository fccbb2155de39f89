# The instrument's sampler object: pluck voices, releases and noises on the voice engine.
if(TARGET gorvanth_sampler_engine AND TARGET gorvanth_performance_strings AND TARGET gorvanth_usage)
    gorvanth_add_library(gorvanth_sampler_kernel
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/kernel/SamplerKernel.cpp
            ${CMAKE_CURRENT_LIST_DIR}/kernel/PluckShaping.cpp
            ${CMAKE_CURRENT_LIST_DIR}/kernel/PluckRelease.cpp
        DEPS gorvanth_sampler_engine gorvanth_sampler_library gorvanth_performance_strings gorvanth_usage gorvanth_dyna)
    target_include_directories(gorvanth_sampler_kernel PUBLIC "${CMAKE_CURRENT_LIST_DIR}/kernel"
                                                              "${CMAKE_CURRENT_LIST_DIR}/engine")

    gorvanth_add_test(sampler_kernel_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/kernel/tests/SamplerKernelTests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/library/tests/LibraryTestSupport.cpp
        DEPS gorvanth_sampler_kernel gorvanth_sampler_library_writer)
    if(TARGET sampler_kernel_tests)
        target_include_directories(sampler_kernel_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/library/tests")
    endif()
endif()
