/* A tiny-model DOS program: code, data, BSS, stack and heap in one segment, the image
   starting at offset 100h of the program's prefix segment, where DOS enters it: with the
   program's .startup.first if it has one (that code then jumps to Start), else Start. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(Start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup.first))
    KEEP(*(.startup))
    KEEP(*(.startup.*))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    KEEP(*(.patchdata))
    *(.data .data.*)
    __image_end = .;
  }
  ASSERT(DEFINED(ImageCheck) ? ImageCheck == 0x100 : 1, "the image check must be the first code")
  .ctors_check : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.ctors_check) == 0, "a global object needs a run-time constructor")
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}
