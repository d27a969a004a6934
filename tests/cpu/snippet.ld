/* Small test programs for the emulated core: code and vector table in flash, a 1 KB
   stack at the top of RAM, parameters and results at the bottom. */
ENTRY(reset)
MEMORY
{
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 128K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 48K
}
_Min_Stack_Size = 0x400;
_estack = ORIGIN(RAM) + LENGTH(RAM);
SECTIONS
{
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
}
