# The target build: the firmware image for the STM32F103VC, with its own reset code and
# vector table (platform/target), so the compiler's start files are left out.
find_program(QORAX_SIZE_TOOL arm-none-eabi-size REQUIRED)

file(GLOB QORAX_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/target/*.cpp
     ${CMAKE_SOURCE_DIR}/platform/target/*.s)
set(QORAX_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/target/stm32f103vc.ld)

add_executable(qorax ${QORAX_FIRMWARE_SOURCES} ${QORAX_PERIPHERAL_LIBRARY_SOURCES} ${QORAX_TARGET_SOURCES})
set_target_properties(qorax PROPERTIES SUFFIX ".elf")
target_include_directories(qorax PRIVATE Src platform/stm32f10x/include platform/target/include)
target_link_options(qorax PRIVATE
  -nostartfiles
  "LINKER:-T,${QORAX_LINKER_SCRIPT}"
  "LINKER:-Map,${CMAKE_BINARY_DIR}/qorax.map")
set_property(TARGET qorax APPEND PROPERTY LINK_DEPENDS ${QORAX_LINKER_SCRIPT})

add_custom_command(TARGET qorax POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:qorax> ${CMAKE_BINARY_DIR}/qorax.bin
  COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:qorax> ${CMAKE_BINARY_DIR}/qorax.hex
  COMMAND ${QORAX_SIZE_TOOL} $<TARGET_FILE:qorax>
  COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:qorax> -DBIN=${CMAKE_BINARY_DIR}/qorax.bin
          -DNM=${CMAKE_NM} -P ${CMAKE_SOURCE_DIR}/tools/size-check.cmake
  BYPRODUCTS ${CMAKE_BINARY_DIR}/qorax.bin ${CMAKE_BINARY_DIR}/qorax.hex ${CMAKE_BINARY_DIR}/qorax.map
  VERBATIM)

# The bus is most of a retune's time: optimised for speed, the rest for size.
set_source_files_properties(${CMAKE_SOURCE_DIR}/Src/si5351/i2c.cpp PROPERTIES COMPILE_OPTIONS "-O2")
