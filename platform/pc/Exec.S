# ExecProgram(name, parameter block): INT 21h 4B00h. DOS may lose every register across a
# load and execute, SS:SP included, so they are kept in the code segment. Returns AX in the
# low word and the carry flag in bit 16 (regparm: name in EAX, block in EDX).
        .code16
        .text
        .globl  ExecProgram
ExecProgram:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %ds
        pushw   %es
        movw    %sp, %cs:SavedSp
        movw    %ss, %cs:SavedSs
        movw    %dx, %bx
        movw    %ax, %dx
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:SavedSs, %ss
        movw    %cs:SavedSp, %sp
        sti
        popw    %es
        popw    %ds
        cld
        setc    %dl
        movzwl  %ax, %eax
        movzbl  %dl, %edx
        shll    $16, %edx
        orl     %edx, %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        .data
        .p2align 1
SavedSp:
        .word   0
SavedSs:
        .word   0

        .section .note.GNU-stack, "", @progbits
