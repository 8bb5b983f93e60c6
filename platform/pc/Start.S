# Program start-up. DOS enters with CS = DS = ES = SS = the prefix segment (the MZ header
# says so), SP at the top of the stack that lies above the BSS. Start is the first code at
# offset 100h, unless the program brings a section .startup.first, which then comes first
# and jumps here (the installer's check of its image).
        .code16
        .section .startup, "ax"
        .globl  Start
Start:
        # Up to the label 1: 8086 instructions only. FLAGS bits 12-15 read as set on an
        # 8086, 8088 or 80186 whatever is written, as clear on an 80286 in real mode; an
        # 80386 can set them. Older processors get one line from DOS and exit code 1.
        pushf
        popw    %bx                     # the flags as DOS left them
        movw    %bx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      0f
        movw    %bx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %bx
        popf
        testw   $0xF000, %ax
        jnz     1f
0:      movw    $CpuTooOldText, %dx     # the program's own line, from add_dos_program
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
1:      cld
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %sp, StackTop
        calll   ProgramMain
        movw    $0x4C00, %ax
        int     $0x21

        .data
        .globl  StackTop
        .p2align 1
StackTop:
        .word   0

        .section .note.GNU-stack, "", @progbits
