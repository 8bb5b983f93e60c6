# DosCall(registers): INT 21h with AX, BX, CX, DX, SI, DI taken from the six words at EAX
# and stored back there afterwards; returns the carry flag in EAX (regparm).
        .code16
        .text
        .globl  DosCall
DosCall:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movw    %ax, %bp
        pushw   %bp
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        movw    0(%bp), %ax
        int     $0x21
        popw    %bp
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        setc    %al
        movzbl  %al, %eax
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        .section .note.GNU-stack, "", @progbits
