# Program start-up. DOS enters with CS = DS = ES = SS = the prefix segment (the MZ header
# says so), SP at the top of the stack that lies above the BSS.
        .code16
        .section .startup, "ax"
        .globl  Start
Start:
        cld
        # A program may bring a check of its loaded image (the installer does).
        .weak   ImageCheck
        movw    $ImageCheck, %ax
        testw   %ax, %ax
        jz      1f
        call    *%ax
1:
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
