# The installer's check of its own load image: the program's first instructions (the linker
# puts this section at offset 100h, where DOS enters), before the processor check and any
# C++. A damaged MZ header can give the program a stack elsewhere or too little memory, a
# file cut inside the image leaves DOS loading only part of it, and damaged code would run
# as whatever it has become; so
# 1. before anything is pushed, with interrupts off: SS must be the prefix segment (DS), SP
#    the stack top that the build gave the header (SelfCheck.StackTop), and the memory
#    block DOS gave us must reach up to it (prefix offset 2);
# 2. the first loop adds up the image from the end of its own first bytes (the checks, their
#    way out and a copy of the line: FIRST_CHECK_SIZE) up to the bytes that the patch stage
#    changes in the installed copy (MarkerOffset's low three, in the block). That part
#    holds all the other code and the line that the second check shows; it must give
#    StartSum, or the loop falls through into its way out, which that part does not hold;
# 3. then CS must be the prefix segment, and the first bytes and the rest of the image
#    behind the three changed bytes, with ImageSum and FileSum counted as zero, must give
#    ImageSum (layout/SelfCheck.h);
# and only then does the start-up code run. Otherwise one line through DOS and exit code 1,
# on a stack of its own in the prefix (the command tail, which nothing reads), before the
# screen mode or any vector is touched. The first bytes are loaded whenever anything is.
# What nothing checks before it acts: the MZ header's fields that DOS reads, but for those
# whose result is compared here, and the first part's few instructions. 8086 instructions
# only: on an older processor the processor check, which comes next, still speaks.
#include "layout/ImageCheckOffsets.h"
        .code16
        .section .startup.first, "ax"
        .globl  ImageCheck
ImageCheck:
        stc                             # so that a damaged MOV from a segment register,
        cli                             # read as JNC, falls through
        movw    %ds, %bx
        movw    %ss, %ax
        cmpw    %ax, %bx                # DOS enters with DS = the prefix segment
        jne     Unsafe
        cmpw    Built + BUILT_STACK_TOP_AT, %sp
        jne     Unsafe
        movw    2, %ax                  # the segment behind our memory block
        subw    %bx, %ax                # the block's paragraphs
        movw    %sp, %dx
        decw    %dx
        movb    $4, %cl
        shrw    %cl, %dx                # the paragraph of the stack's top word
        cmpw    %dx, %ax
        jbe     Unsafe
        sti
        cld
        movw    $ImageCheck + FIRST_CHECK_SIZE, %si
        movw    $Built + BUILT_MARKER_OFFSET_AT - (0x100 + FIRST_CHECK_SIZE), %cx
        xorw    %bx, %bx
        xorw    %ax, %ax
2:      lodsb
        addw    %ax, %bx
        loop    2b
        cmpw    Built + BUILT_START_SUM_AT, %bx
        je      Checked
Unsafe: movw    %ds, %ax
        movw    %ax, %ss                # no interrupt comes between these two
        movw    $0x100, %sp
        sti
        movw    $FirstDamaged, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
FirstDamaged:
        .ascii  "KELSW.EXE is damaged or incomplete; copy it again\r\n$"
        .org    FIRST_CHECK_SIZE, 0

Checked:
        # CS must be the prefix segment too. Checked here, where every way through the first
        # part leads: a CS some paragraphs above it enters the first part further on.
        movw    %cs, %ax
        movw    %ds, %bx
        cmpw    %ax, %bx
        jne     2f
        xorw    %ax, %ax
        xorw    %bx, %bx
        movw    $ImageCheck, %si
        movw    $FIRST_CHECK_SIZE, %cx
        call    AddBytes
        movw    $Built + BUILT_REST_AT, %si
        movw    $BUILT_IMAGE_SUM_AT - BUILT_REST_AT, %cx
        call    AddBytes
        movw    $Built + BUILT_START_SUM_AT, %si
        movw    $__image_end, %cx
        subw    %si, %cx
        call    AddBytes
        cmpw    Built + BUILT_IMAGE_SUM_AT, %bx
        jne     2f
        jmp     Start
2:      movw    $Damaged, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

# BX += the sum of CX bytes (CX > 0) from DS:SI; AH is 0.
AddBytes:
        lodsb
        addw    %ax, %bx
        loop    AddBytes
        ret

Damaged:
        .ascii  "KELSW.EXE is damaged or incomplete; copy it again\r\n$"

        .section .note.GNU-stack, "", @progbits
