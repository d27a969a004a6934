# Each layer's headers are reached through an include root of its own that holds only the
# layer's folder, so a target sees "<folder>/<header>.h" of exactly the layers it links, and
# a wrong-way include fails to compile (tests/layers proves it). A file includes the headers
# of its own folder by their bare name.

# qorax_layer_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder> [AS <prefix>])
# <folder> is relative to the source tree; its headers are included as "<prefix>/x.h"
# (the folder itself when no prefix is given: "sim/instrument.h").
function(qorax_layer_headers target scope folder)
  cmake_parse_arguments(ARG "" "AS" "" ${ARGN})
  set(prefix ${folder})
  if(ARG_AS)
    set(prefix ${ARG_AS})
  endif()
  string(REPLACE "/" "_" key ${folder})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${key})
  if(NOT EXISTS ${root}/${prefix})
    get_filename_component(parent ${root}/${prefix} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${prefix} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
