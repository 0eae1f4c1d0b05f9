/* The DOS program as a small-model MZ executable, laid out by this script alone:
 *   the 32-byte header (no relocations: the loader adds the load segment to CS and SS),
 *   the code segment (offsets from 0, padded to a paragraph),
 *   the data segment (offsets from 0): constants, data, constructors, then bss, the
 *   interrupt stack, the near heap and the stack, 64 KiB in all.
 * The header asks for exactly the memory of that segment beyond the file, so that
 * DOS leaves the rest of conventional memory free for the far heap. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

STACK_TOP = 0xFFF0;      /* a little below the segment's end: frames read above ESP */
STACK_RESERVE = 0x2000;  /* the near heap stops this far below the stack's top */
INTERRUPT_STACK = 0x1000;

SECTIONS
{
    .header 0 : AT(0) {
        SHORT(0x5A4D)                          /* "MZ" */
        SHORT(__file_size % 512)               /* bytes in the last page */
        SHORT((__file_size + 511) / 512)       /* pages of 512 bytes */
        SHORT(0)                               /* relocations */
        SHORT(2)                               /* header paragraphs */
        SHORT(__extra_paragraphs)              /* least memory beyond the file */
        SHORT(__extra_paragraphs)              /* and the most: no more */
        SHORT(__code_paragraphs)               /* SS, from the load segment */
        SHORT(STACK_TOP)                       /* SP */
        SHORT(0)                               /* checksum */
        SHORT(_start)                          /* IP */
        SHORT(0)                               /* CS, from the load segment */
        SHORT(0x1C)                            /* relocation table */
        SHORT(0)                               /* overlay */
        LONG(0)
    }

    .text 0 : AT(0x20) {
        *(.text.entry)
        *(.text .text.*)
        . = ALIGN(16);
    }
    __code_size = SIZEOF(.text);
    __code_paragraphs = __code_size / 16;

    .data 0 : AT(0x20 + __code_size) {
        LONG(0) LONG(0) LONG(0) LONG(0)        /* no object at offset 0, the null pointer */
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(16);
    }
    __rodata_data_size = SIZEOF(.data);
    __file_size = 0x20 + __code_size + __rodata_data_size;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __interrupt_stack_bottom = .;
        . += INTERRUPT_STACK;
        __interrupt_stack_top = .;
        __bss_end = .;
    }
    __heap_start = __bss_end;
    __heap_end = STACK_TOP - STACK_RESERVE;
    __stack_top = STACK_TOP;
    __extra_paragraphs = (0x10000 - __rodata_data_size) / 16;

    ASSERT(__code_size <= 0x10000, "the code does not fit its 64 KiB segment")
    ASSERT(__heap_end > __heap_start, "constants, data and bss leave no room for the near heap and the stack")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) }
}
