# Run-time machinery: shutdown-ordered singletons, object pools and the pooled hash map,
# intrusive lists and weak pointers, start-up and shut-down of the GUI layer.
target_sources(gorvanth_framework PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ShutdownChain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SharedSingleton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameworkTrace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LockFreeQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlignedMemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IdentifierStringPool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameworkRuntime.cpp)

# Linked by every tool and benchmark (gorvanth_add_tool, gorvanth_add_benchmark): the framework's
# trace lines off from the program's start unless asked for. An object library, so that its static
# initialiser is linked although nothing calls it.
add_library(gorvanth_program_trace OBJECT ${CMAKE_CURRENT_LIST_DIR}/ProgramTrace.cpp)
target_link_libraries(gorvanth_program_trace PUBLIC gorvanth_framework)
target_compile_options(gorvanth_program_trace PRIVATE ${GORVANTH_WARNINGS})

if(TARGET framework_tests)
    target_sources(framework_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/tests/ShutdownChainTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/SharedSingletonTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/LockFreeQueueTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/ObjectPoolTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/PooledHashMapTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/DlistNodeTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/FrameworkRuntimeTests.cpp)
endif()

# The exit-order program: its standard error at exit must equal the golden list.
if(GORVANTH_BUILD_TESTS)
    add_executable(framework_shutdown_order ${CMAKE_CURRENT_LIST_DIR}/tests/ShutdownOrderMain.cpp)
    target_link_libraries(framework_shutdown_order PRIVATE gorvanth_framework)
    target_compile_options(framework_shutdown_order PRIVATE ${GORVANTH_WARNINGS})
    add_test(NAME framework_shutdown_order_golden
        COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:framework_shutdown_order>
            -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/tests/shutdown_order.golden
            -P ${CMAKE_CURRENT_LIST_DIR}/tests/CompareStderr.cmake)
    set_tests_properties(framework_shutdown_order_golden PROPERTIES TIMEOUT 60)

    # Programs that end while JUCE runs: one shutdown of JUCE at exit, whoever started it.
    add_executable(framework_juce_exit ${CMAKE_CURRENT_LIST_DIR}/tests/JuceExitMain.cpp)
    target_link_libraries(framework_juce_exit PRIVATE gorvanth_framework)
    target_compile_options(framework_juce_exit PRIVATE ${GORVANTH_WARNINGS})
    foreach(scenario static-initialiser layer-owns)
        add_test(NAME framework_juce_exit_${scenario}
            COMMAND ${CMAKE_COMMAND}
                -DPROGRAM=$<TARGET_FILE:framework_juce_exit> -DARG=${scenario}
                -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/tests/juce_exit_${scenario}.golden
                -P ${CMAKE_CURRENT_LIST_DIR}/tests/CompareStderr.cmake)
        set_tests_properties(framework_juce_exit_${scenario} PROPERTIES TIMEOUT 60)
    endforeach()
endif()

# Pool throughput against Boost's lock-free queue (libboost-dev) and allocation latency.
find_path(GORVANTH_BOOST_LOCKFREE_DIR boost/lockfree/queue.hpp)
if(GORVANTH_BOOST_LOCKFREE_DIR)
    gorvanth_add_benchmark(framework_bench
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/PoolBench.cpp
        DEPS gorvanth_framework gorvanth_bench_support)
    if(TARGET framework_bench)
        target_include_directories(framework_bench PRIVATE ${GORVANTH_BOOST_LOCKFREE_DIR})
    endif()
else()
    message(STATUS "boost/lockfree not found: framework_bench is not built (install libboost-dev)")
endif()
