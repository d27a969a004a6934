/* Host link of the firmware: its RAM (initialised data, zeroed data, heap) is gathered
   in one place so that a board power-on can reset it as the chip's reset would; its
   static constructors are kept apart to be run at each power-on; and its flash storage
   section sits at the chip's own address. Added to the default script with INSERT. */

SECTIONS
{
  .qorax_firmware_data : ALIGN(64)
  {
    __qorax_fw_data_start = .;
    *qorax_firmware.dir*(.data .data.*)
    __qorax_fw_data_end = .;
  }
  .qorax_firmware_init : ALIGN(8)
  {
    __qorax_fw_init_start = .;
    KEEP(*qorax_firmware.dir*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    __qorax_fw_init_end = .;
  }
}
INSERT AFTER .data;

SECTIONS
{
  .qorax_firmware_bss (NOLOAD) : ALIGN(64)
  {
    __qorax_fw_bss_start = .;
    *qorax_firmware.dir*(.bss .bss.* COMMON)
    . = ALIGN(8);
    __heap_start__ = .;
    . += 0x4000;
    __heap_end__ = .;
    __qorax_fw_bss_end = .;
  }
  __flashstorage 0x08020000 (NOLOAD) :
  {
    __start___flashstorage = .;
    KEEP(*(__flashstorage))
  }
}
INSERT AFTER .bss;
