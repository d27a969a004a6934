# qorax_embed_page(OUTPUT file.cpp HEADER name.h NAMESPACE ns COMMENT text FILES path|url...)
# A page's files built into one source at build time (embed_files.cmake), each served at
# its url; HEADER declares the table (kPageAssets of qorax_http::PageAsset) in NAMESPACE.
function(qorax_embed_page)
  cmake_parse_arguments(ARG "" "OUTPUT;HEADER;NAMESPACE;COMMENT" "FILES" ${ARGN})
  set(sources)
  foreach(entry ${ARG_FILES})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(APPEND sources ${path})
  endforeach()
  list(JOIN ARG_FILES "," files)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ARG_OUTPUT} -DHEADER=${ARG_HEADER} -DNAMESPACE=${ARG_NAMESPACE}
            "-DFILES=${files}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
endfunction()
