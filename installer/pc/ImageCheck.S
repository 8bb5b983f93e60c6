# The installer's check of its own load image, run by the start-up code before any C++:
# a file cut inside the image leaves DOS loading only part of it, and the rest of memory
# would run as code. The bytes from 100h to the image's end, added, with the 40 patched
# bytes of ConfigBlock and the stored ImageSum and FileSum counted as zero, must give
# ImageSum (layout/SelfCheck.h). Otherwise one line through DOS and exit code 1, before
# the screen mode or any vector is touched. This code lies in the image's first bytes, so
# that it is loaded whenever anything is. 8086 instructions only.
        .code16
        .section .startup.check, "ax"
        .globl  ImageCheck
ImageCheck:
        movw    $0x100, %si
        movw    $__image_end - 0x100, %cx
        call    AddBytes
        movw    %bx, %dx
        movw    $Built + 19, %si                # ConfigBlock: the first 40 bytes
        movw    $40, %cx
        call    AddBytes
        subw    %bx, %dx
        movw    $Built + 80, %si                # SelfCheck.ImageSum and FileSum
        movw    $6, %cx
        call    AddBytes
        subw    %bx, %dx
        cmpw    Built + 80, %dx
        jne     1f
        ret
1:      movw    $Damaged, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

# BX := the sum of CX bytes (CX > 0) from DS:SI.
AddBytes:
        xorw    %bx, %bx
        xorb    %ah, %ah
2:      lodsb
        addw    %ax, %bx
        loop    2b
        ret

Damaged:
        .ascii  "KELSW.EXE is damaged or incomplete; copy it again\r\n$"

        .section .note.GNU-stack, "", @progbits
