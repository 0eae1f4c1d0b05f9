# The DOS program's entry, its interrupt entry and its software-interrupt thunk.
#
# The program is a small-model MZ executable: code in its own segment, and one data
# segment of 64 KiB for constants, data, bss, the near heap and the stack (DS = SS =
# ES). The header's SS is the data segment, so DOS hands over with SS already right;
# DS and ES then hold the PSP. Compiled code addresses through 32-bit registers, so
# the high words of ESP and of every address register must stay clear.
        .code16
        .section .text.entry, "ax"
        .globl  _start
_start:
        # Only 8086 instructions until the processor is known to be a 386 with a 387:
        # on an 8086 flags bits 12-15 are always set, on a 286 in real mode always clear.
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      noProcessor
        pushfw
        popw    %ax
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        testw   $0x7000, %ax
        jz      noProcessor
        # A coprocessor clears its status word on FNINIT and stores it; without one the
        # store never happens.
        movw    $0x5A5A, %cs:fpuStatus
        fninit
        fnstsw  %cs:fpuStatus
        cmpw    $0, %cs:fpuStatus
        jne     noProcessor

        cli
        movw    %ds, %bx                # the PSP
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movl    $__stack_top, %esp
        movw    %ax, %cs:dataSegment    # for the interrupt entry, which finds any DS
        sti
        cld
        # bss is zero before any code runs; the stack above it is not touched.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb %al, %es:(%di)
        movw    %bx, dosPsp
        calll   dosStart                # runs the program; never returns
        movw    $0x4CFF, %ax
        int     $0x21

noProcessor:
        pushw   %cs
        popw    %ds
        movw    $needs386, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4CFF, %ax
        int     $0x21
needs386:
        .ascii  "EGATORUS needs a 386 or later with a 387.\r\n$"
        .p2align 1
fpuStatus:
        .word   0

        .section .text, "ax"
        .p2align 1
        .globl  dataSegment
dataSegment:
        .word   0

# The interrupt entry. The processor arrives with interrupts off and any DS, ES, FS, GS
# and stack: of the program, of DOS or of the BIOS. The entry saves every register the
# compiled handler may change, loads the data segment, and, when the stack is a foreign
# one, moves to the program's interrupt stack; an interrupt that nests (the handler may
# turn interrupts on) finds SS already the program's and stays on the stack it is on.
# The entry counts the handlers it runs (dosInterruptDepth, interruptDepth() in the
# run-time), so a handler can tell whether it interrupted another. One entry per slot
# of dosHandlers.
        .macro  entry slot
        .globl  dosInterruptEntry\slot
dosInterruptEntry\slot:
        pushal
        movw    $(\slot * 4), %si
        jmp     interruptCommon
        .endm
        entry   0
        entry   1

interruptCommon:
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %cs:dataSegment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, %dx
        movl    %esp, %ecx
        cmpw    %ax, %dx
        je      1f
        movw    %ax, %ss                # the next instruction runs before any interrupt
        movl    $__interrupt_stack_top, %esp
        jmp     2f
1:      movzwl  %sp, %esp
2:      pushw   %dx                     # the stack interrupted: SS, then ESP
        pushl   %ecx
        cld
        movzwl  %si, %esi
        incw    dosInterruptDepth       # interruptDepth(): the handlers running
        calll   *dosHandlers(%esi)
        decw    dosInterruptDepth
        popl    %ecx
        popw    %dx
        movw    %dx, %ss
        movl    %ecx, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        iretw

# uint16_t dosInterrupt(int n, DosRegs* r): raises interrupt n as INT n does, through
# the vector table (flags pushed, interrupts off, a far call to the vector), with AX
# BX CX DX SI DI DS ES from r; stores those and the flags after it back into r.
# DosRegs: ax bx cx dx si di flags ds es, a word each.
        .globl  dosInterrupt
dosInterrupt:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movzbl  8(%ebp), %eax
        shlw    $2, %ax
        xorw    %bx, %bx
        movw    %bx, %fs
        movl    %fs:(%eax), %eax        # offset, then segment
        movl    12(%ebp), %edi
        pushl   %edi                    # r
        pushl   %eax                    # the vector
        movw    16(%di), %es
        pushw   14(%di)                 # DS, loaded last
        movw    0(%di), %ax
        movw    2(%di), %bx
        movw    4(%di), %cx
        movw    6(%di), %dx
        movw    8(%di), %si
        movw    10(%di), %di
        popw    %ds
        pushfw
        cli
        lcallw  *%ss:2(%esp)
        pushfw                          # flags
        pushw   %ds
        pushw   %di
        movw    %cs:dataSegment, %di
        movw    %di, %ds
        movzwl  %sp, %esp
        movl    10(%esp), %edi          # r: above DI, DS, flags and the vector
        movw    %ax, 0(%di)
        movw    %bx, 2(%di)
        movw    %cx, 4(%di)
        movw    %dx, 6(%di)
        movw    %si, 8(%di)
        popw    10(%di)
        popw    14(%di)
        popw    12(%di)
        movw    %es, 16(%di)
        addl    $8, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        movzwl  0(%di), %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .section .note.GNU-stack, "", @progbits
