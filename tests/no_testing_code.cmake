# Fails when BINARY holds any of the platform's testing interface
# (platform::testing) or its recorders and logs: the recording device
# context, the font log, the record of opened paths or of message boxes. Run as: cmake -DNM=nm -DBINARY=path -P no_testing_code.cmake
execute_process(COMMAND ${NM} -C ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm could not read ${BINARY}")
endif()
foreach(name "platform::testing" RecordingDC fontLog createdFonts openedPathLog openedPaths shownMessageBoxes queueAnswer)
    string(REGEX MATCH "[^\n]*${name}[^\n]*" found "${symbols}")
    if(found)
        message(FATAL_ERROR "${BINARY} holds testing code: ${found}")
    endif()
endforeach()
