# Each layer's headers are reached through an include root of their own that holds the
# layer's one folder, so a target sees "<folder>/<header>.h" of exactly the layers it links
# and a wrong-way include fails to compile (tests/layers proves it).

# qorax_layer_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>)
# <folder> is relative to the source tree; its headers are included as "<last part>/x.h".
function(qorax_layer_headers target scope folder)
  get_filename_component(name ${folder} NAME)
  string(REPLACE "/" "_" key ${folder})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${key})
  if(NOT EXISTS ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
