# Runs PROGRAM (with the optional argument ARG) and compares its standard error with the file
# GOLDEN, line for line.
execute_process(COMMAND "${PROGRAM}" ${ARG}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${result}\n${err}")
endif()
file(READ "${GOLDEN}" expected)
if(NOT err STREQUAL expected)
    message(FATAL_ERROR "standard error differs from ${GOLDEN}\n--- expected ---\n${expected}--- actual ---\n${err}")
endif()
message(STATUS "exit output matches ${GOLDEN}")
