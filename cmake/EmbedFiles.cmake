# embed_files(OUTPUT file...): writes a C++ source that holds each file's bytes
# as `const unsigned char embedded_<name>[]` and `embedded_<name>_size`, where
# <name> is the file's name without extension.
set(EMBED_FILES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFilesScript.cmake)

function(embed_files output)
    set(inputs ${ARGN})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DINPUTS=${inputs}" -P ${EMBED_FILES_SCRIPT}
        DEPENDS ${inputs} ${EMBED_FILES_SCRIPT}
        VERBATIM)
endfunction()
