# The installer's check of its own load image: the program's first instructions (the linker
# puts this section at offset 100h, where DOS enters), before the processor check and any
# C++. A file cut inside the image leaves DOS loading only part of it, and damaged code
# would run as whatever it has become; so
# 1. the first loop adds up the image from the end of its own first bytes (the loop, its
#    way out and a copy of the line: FIRST_CHECK_SIZE) up to the bytes that the patch stage
#    changes in the installed copy (MarkerOffset's low three, in the block). That part
#    holds all the other code and the line that the second check shows; it must give
#    StartSum, or the loop falls through into its way out, which that part does not hold;
# 2. then SS must be CS, and the first bytes and the rest of the image behind the three
#    changed bytes, with ImageSum and FileSum counted as zero, must give ImageSum
#    (layout/SelfCheck.h);
# and only then does the start-up code run. Otherwise one line through DOS and exit code 1,
# before the screen mode or any vector is touched. The first bytes are loaded whenever
# anything is. What nothing checks before it acts: the MZ header's fields that DOS reads,
# and the first loop's few instructions. 8086 instructions only: on an older processor the
# processor check, which comes next, still speaks.
#include "layout/ImageCheckOffsets.h"
        .code16
        .section .startup.first, "ax"
        .globl  ImageCheck
ImageCheck:
        cld
        movw    $ImageCheck + FIRST_CHECK_SIZE, %si
        movw    $Built + BUILT_MARKER_OFFSET_AT - (0x100 + FIRST_CHECK_SIZE), %cx
        xorw    %bx, %bx
        xorw    %ax, %ax
1:      lodsb
        addw    %ax, %bx
        loop    1b
        cmpw    Built + BUILT_START_SUM_AT, %bx
        je      Checked
        movw    $FirstDamaged, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
FirstDamaged:
        .ascii  "KELSW.EXE is damaged or incomplete; copy it again\r\n$"
        .org    FIRST_CHECK_SIZE, 0

Checked:
        # DOS puts the stack in our segment (the MZ header says so): a damaged SS would
        # have the calls below, and all the program, write elsewhere.
        movw    %ss, %ax
        movw    %cs, %bx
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
