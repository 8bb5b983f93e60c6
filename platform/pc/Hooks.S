# Interrupt handlers. They run with our code segment, which is also our data segment.
        .code16
        .text

# INT 1Bh, BIOS Ctrl-Break: only record it.
        .globl  BreakHook
BreakHook:
        movb    $1, %cs:BreakSeen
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
