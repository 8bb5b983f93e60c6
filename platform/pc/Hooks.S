# Interrupt handlers. They run with our code segment, which is also our data segment.
        .code16
        .text

# INT 1Bh, BIOS Ctrl-Break: only record it. The BIOS has set its break flag (bit 7 of
# 0040:0071) before calling us; a kernel that looks at it would raise a Ctrl-C of its own
# for a break we take, so it is cleared.
        .globl  BreakHook
BreakHook:
        movb    $1, %cs:BreakSeen
        pushw   %ax
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        andb    $0x7F, 0x71
        popw    %ds
        popw    %ax
        iret

# INT 23h, Ctrl-C: put the vectors back and end with exit code 255.
        .globl  CtrlCHook
CtrlCHook:
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movw    StackTop, %sp
        sti
        cld
        movzwl  %sp, %esp
        calll   RestoreHooksAtExit
        movw    $0x4CFF, %ax
        int     $0x21

# INT 24h, critical error: never ask; remember the error number (DI low byte) and let DOS
# fail the call.
        .globl  CriticalHook
CriticalHook:
        movw    %di, %cs:CriticalError
        movb    $1, %cs:CriticalError+1
        movb    $3, %al
        iret

        .data
        .globl  BreakSeen, CriticalError
BreakSeen:
        .byte   0
        .p2align 1
CriticalError:
        .word   0       # low byte: error number; high byte: set when the hook ran

        .section .note.GNU-stack, "", @progbits
