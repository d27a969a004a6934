# After the link: how much of the chip the image uses, and a last check that nothing of
# it lands in the flash storage section (the linker script checks the sections it names;
# this also catches a section it does not). RAM overflow already fails the link. Run as
#   cmake -DELF=qorax.elf -DBIN=qorax.bin -DNM=arm-none-eabi-nm -P size-check.cmake
# A failing image is deleted, so that the next build does not take it as up to date.

math(EXPR IMAGE_LIMIT "0x20000") # flash base up to the storage section at 0x08020000
set(RAM_BASE 0x20000000)
math(EXPR RAM_SIZE "48 * 1024")

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ELF}")
endif()

foreach(name __heap_start__ __heap_end__ _estack)
  if(NOT symbols MATCHES "(^|\n)([0-9a-fA-F]+) [A-Za-z] ${name}\n")
    message(FATAL_ERROR "${ELF} defines no ${name}; was it linked with stm32f103vc.ld?")
  endif()
  math(EXPR ${name} "0x${CMAKE_MATCH_2}")
endforeach()

math(EXPR static_ram "${__heap_start__} - ${RAM_BASE}")
math(EXPR heap "${__heap_end__} - ${__heap_start__}")
math(EXPR stack "${_estack} - ${__heap_end__}")
math(EXPR ram_used "${_estack} - ${RAM_BASE}")
math(EXPR ram_free "${RAM_SIZE} - ${ram_used}")
# The binary runs from the vector table at the flash base to the last loadable byte,
# wherever the linker put it: that is the flash the image needs.
file(SIZE ${BIN} flash_used)

function(percent part whole out)
  math(EXPR tenths "(${part} * 1000 + ${whole} / 2) / ${whole}")
  math(EXPR whole_part "${tenths} / 10")
  math(EXPR fraction "${tenths} % 10")
  set(${out} "${whole_part}.${fraction} %" PARENT_SCOPE)
endfunction()
percent(${flash_used} ${IMAGE_LIMIT} flash_pct)
percent(${ram_used} ${RAM_SIZE} ram_pct)

message("qorax: flash ${flash_used} of ${IMAGE_LIMIT} bytes (${flash_pct}) below the storage section at 0x08020000")
message("qorax: RAM ${ram_used} of ${RAM_SIZE} bytes (${ram_pct}): static data ${static_ram}, heap ${heap}, "
        "stack ${stack}, free ${ram_free}")

# The analysis kernel's window and coefficient in its own form, beside the float window.
execute_process(COMMAND ${NM} -S -C ${ELF} OUTPUT_VARIABLE sized_symbols)
if(sized_symbols MATCHES "\n[0-9a-fA-F]+ ([0-9a-fA-F]+) [bBdD] exactTable\n")
  math(EXPR table_bytes "0x${CMAKE_MATCH_1}")
  message("qorax: of the static data, the analysis kernel's table ${table_bytes}")
endif()

if(flash_used GREATER IMAGE_LIMIT)
  file(REMOVE ${ELF} ${BIN})
  message(FATAL_ERROR "the image (${flash_used} bytes) reaches into the flash storage section at 0x08020000")
endif()
