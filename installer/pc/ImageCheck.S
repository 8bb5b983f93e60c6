# The installer's check of its own load image: the program's first instructions (the linker
# puts this section at offset 100h, where DOS enters), before the processor check and any
# C++. A file cut inside the image leaves DOS loading only part of it, and damaged code
# would run as whatever it has become; so
# 1. the first loop adds up the image from 100h up to the bytes that the patch stage changes
#    in the installed copy (MarkerOffset's low three, in the block). That part holds all the
#    code, this check included, and the message below; it must give StartSum;
# 2. then the rest of the image, behind those three bytes, with ImageSum and FileSum counted
#    as zero, must give ImageSum (layout/SelfCheck.h);
# and only then does the start-up code run. Otherwise one line through DOS and exit code 1,
# before the screen mode or any vector is touched. The line comes from a copy that the
# failing part does not hold: the one behind the changed bytes when the first part fails,
# the one in this code when the rest does. What nothing can check are the MZ header's
# fields that DOS acts on and the instructions up to the first comparison and their way
# out. 8086 instructions only: on an older processor the processor check still speaks.
        .code16
        # Offsets in Built (layout/BuildValues.h checks them).
        .set    MarkerOffsetAt, 56              # ConfigBlock.MarkerOffset
        .set    RestAt, 59                      # behind the SelfPatchSize bytes
        .set    ImageSumAt, 80                  # then FileSum: the six bytes left out
        .set    StartSumAt, 86                  # and behind it the rest of the data
        .section .startup.first, "ax"
        .globl  ImageCheck
ImageCheck:
        cld
        movw    $0x100, %si
        movw    $Built + MarkerOffsetAt - 0x100, %cx
        xorw    %bx, %bx
        xorw    %ax, %ax
1:      lodsb
        addw    %ax, %bx
        loop    1b
        cmpw    Built + StartSumAt, %bx
        jne     2f
        # The code from here on has been checked.
        xorw    %bx, %bx
        movw    $Built + RestAt, %si
        movw    $ImageSumAt - RestAt, %cx
        call    AddBytes
        movw    $Built + StartSumAt, %si
        movw    $__image_end, %cx
        subw    %si, %cx
        call    AddBytes
        movw    $Damaged, %dx
        cmpw    Built + ImageSumAt, %bx
        jne     3f
        jmp     Start
2:      movw    $DamagedCopy, %dx
3:      movb    $0x09, %ah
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

        .data
DamagedCopy:
        .ascii  "KELSW.EXE is damaged or incomplete; copy it again\r\n$"

        .section .note.GNU-stack, "", @progbits
