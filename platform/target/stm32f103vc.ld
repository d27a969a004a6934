/* STM32F103VC: 256 KB flash, 48 KB RAM.

   Flash: the image (vector table, code, constants, initial values of .data) from
   0x08000000 up to the storage section at 0x08020000, which the calibration module
   erases and programs page by page; the image must never reach into it.
   RAM: .data, .bss, the heap of the C library's formatted output, then the stack. */

ENTRY(Reset_Handler)

_Min_Heap_Size = 0x4000;
_Min_Stack_Size = 0x1000;

__flashstorage_start__ = 0x08020000;
__flashstorage_size__ = 0x1B800;

MEMORY
{
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 256K
  RAM (rw)   : ORIGIN = 0x20000000, LENGTH = 48K
}

SECTIONS
{
  .isr_vector :
  {
    KEEP(*(.isr_vector))
  } > FLASH

  .text :
  {
    . = ALIGN(4);
    *(.text .text.*)
    *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    . = ALIGN(4);
  } > FLASH

  .rodata :
  {
    . = ALIGN(4);
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.extab :
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } > FLASH

  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  .preinit_array :
  {
    . = ALIGN(4);
    __preinit_array_start = .;
    KEEP(*(.preinit_array*))
    __preinit_array_end = .;
  } > FLASH

  .init_array :
  {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } > FLASH

  /* Kept for the library's sake; main never returns, so nothing runs them. */
  .fini_array :
  {
    . = ALIGN(4);
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*)))
    KEEP(*(.fini_array))
  } > FLASH

  .data :
  {
    . = ALIGN(4);
    _sdata = .;
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT > FLASH
  _sidata = LOADADDR(.data);
  __image_end__ = _sidata + SIZEOF(.data);

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    _sbss = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > RAM

  /* The heap directly after the zeroed data, the stack directly after the heap. */
  .heap (NOLOAD) :
  {
    . = ALIGN(8);
    __heap_start__ = .;
    . = . + _Min_Heap_Size;
    __heap_end__ = .;
  } > RAM

  .stack (NOLOAD) :
  {
    . = ALIGN(8);
    . = . + _Min_Stack_Size;
    _estack = .;
  } > RAM

  /* Calibration storage: erased flash that the image leaves alone. */
  __flashstorage __flashstorage_start__ (NOLOAD) :
  {
    KEEP(*(__flashstorage))
  }

  /DISCARD/ :
  {
    *(.note.GNU-stack)
    *(.gnu_debuglink)
  }

  .ARM.attributes 0 : { *(.ARM.attributes) }
}

ASSERT(__image_end__ <= __flashstorage_start__,
       "code and initialised data reach into the flash storage section at 0x08020000")
ASSERT(SIZEOF(__flashstorage) <= __flashstorage_size__,
       "the flash storage section is larger than its 0x1B800 bytes")
ASSERT(_estack <= ORIGIN(RAM) + LENGTH(RAM), "static data, heap and stack do not fit in 48 KB of RAM")
