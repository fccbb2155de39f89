# Runs the dump program and compares its output with the checked-in golden file.
# Arguments: -DPROGRAM=<dump program> -DGOLDEN=<golden file> -DACTUAL=<where to keep the output>
execute_process(COMMAND "${PROGRAM}" OUTPUT_FILE "${ACTUAL}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${GOLDEN}" "${ACTUAL}" RESULT_VARIABLE differs)
if(differs)
    find_program(DIFF_PROGRAM diff)
    if(DIFF_PROGRAM)
        execute_process(COMMAND "${DIFF_PROGRAM}" -u "${GOLDEN}" "${ACTUAL}" OUTPUT_VARIABLE delta)
        string(SUBSTRING "${delta}" 0 6000 delta)
    endif()
    message(FATAL_ERROR "The identifier tables differ from ${GOLDEN}:\n${delta}\n"
        "If the change is intended, regenerate the golden file on purpose and review it:\n"
        "    <build>/tools/perfdump/perfdump > performance/tests/golden/perfdump.txt")
endif()
