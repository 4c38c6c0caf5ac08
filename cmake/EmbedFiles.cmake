# embed_files(OUTPUT file...): writes a C++ source that holds each file's bytes
# as `const unsigned char embedded_<name>[]` and `embedded_<name>_size`, where
# <name> is the file's name without extension.
function(embed_files output)
    set(inputs ${ARGN})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DINPUTS=${inputs}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        VERBATIM)
endfunction()
