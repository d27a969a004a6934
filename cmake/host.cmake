# The host build: the firmware linked with the virtual board. The firmware hands 32-bit
# addresses around (DMA targets, flash records), so everything is linked non-PIE, below
# 4 GB, and the flash storage section sits at the chip's own address.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
add_compile_options(-fno-pie)
add_link_options(-no-pie)

include(cmake/layers.cmake)
add_subdirectory(rf)
add_subdirectory(board)

add_library(stm32f10x_host STATIC
  ${QORAX_PERIPHERAL_LIBRARY_SOURCES}
  platform/host/host_mmio.cpp
  platform/host/firmware_image.cpp)
# The firmware sees the register blocks and its host back end's headers, never the board.
target_include_directories(stm32f10x_host PUBLIC platform/stm32f10x/include platform/host/include)
target_link_libraries(stm32f10x_host PRIVATE vboard_mcu)
qorax_layer_headers(stm32f10x_host PRIVATE platform/host)

# The firmware as the host back end hands it to the board, for the simulator and the tests.
add_library(qorax_host_image INTERFACE)
qorax_layer_headers(qorax_host_image INTERFACE platform/host)
target_link_libraries(qorax_host_image INTERFACE stm32f10x_host vboard_mcu)

add_library(qorax_firmware OBJECT ${QORAX_FIRMWARE_SOURCES})
target_include_directories(qorax_firmware PUBLIC Src)
target_link_libraries(qorax_firmware PUBLIC stm32f10x_host)
set_source_files_properties(${QORAX_FIRMWARE_MAIN} PROPERTIES COMPILE_DEFINITIONS "main=qorax_firmware_main")
target_link_options(qorax_firmware INTERFACE "LINKER:-T,${CMAKE_SOURCE_DIR}/platform/host/firmware_ram.ld")
set_property(TARGET qorax_firmware APPEND PROPERTY INTERFACE_LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/host/firmware_ram.ld)

include(cmake/embed_page.cmake)
add_subdirectory(http)
add_subdirectory(sim)
add_subdirectory(pc)

enable_testing()
# The fuzz build (clang's libFuzzer) makes only the harnesses and their short runs.
option(QORAX_FUZZ "build the fuzz harnesses instead of the tests" OFF)
if(QORAX_FUZZ)
  add_subdirectory(fuzz)
else()
  add_subdirectory(bench)
  add_subdirectory(tests)
endif()
