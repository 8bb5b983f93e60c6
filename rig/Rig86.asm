; RIG86.COM: RIG.COM's run without keys, in 8086 instructions, for machines older than
; the 80386. It reads the same control file, runs the program and writes the same result
; file (no snapshots). A program that waits for a key gets the BIOS's keys, that is none:
; the run ends by its time limit. The header's word at offset 26 holds 1 + the number of
; interrupt vectors the program left changed (22h-24h not counted: DOS sets those from the
; program's prefix when it ends).
;
; Usage: RIG86.COM <control file>

        cpu     8086
        org     100h

%include "RigSteps.inc"

CTL_MAX         equ     4096
ERR_CONTROL     equ     1

start:
        mov     sp, stack_top
        mov     ah, 4Ah
        mov     bx, (image_end - $$ + 100h + 15) / 16
        int     21h

        CONTROL_FILE_NAME
        READ_CONTROL_FILE fail
        mov     ah, 3Eh
        int     21h
        cmp     word [ctl_buf], 'RI'
        jne     fail
        cmp     word [ctl_buf+2], 'GC'
        jne     fail

        TAKE_NAMES

        test    byte [ctl_buf+6], 1     ; keep the screen, or a cleared 80x25 one
        jnz     .kept
        mov     ax, 0003h
        int     10h
.kept:
        PREPARE_EXEC

        call    copy_vectors
        EXEC_CHILD
        mov     ah, 4Dh
        int     21h
        mov     [exit_word], ax

        call    count_vectors

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, result_name
        int     21h
        jc      fail
        mov     bx, ax
        push    bx
        ; the screen and cursor behind the header
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        mov     di, screen
        mov     cx, 2000
        rep     movsw
        mov     ax, 40h
        mov     ds, ax
        mov     bl, [62h]
        xor     bh, bh
        shl     bx, 1
        mov     ax, [bx+50h]
        stosw
        mov     al, [49h]
        shr     bl, 1
        mov     ah, bl
        stosw
        pop     ds
        pop     bx
        mov     ah, 40h
        mov     dx, header
        mov     cx, screen_end - header
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h

%include "Vectors.inc"

        TAKE_COUNTED_ROUTINE

        align   2
header:
                db      'RIGR'
                dw      1
status          dw      0
exec_cf         db      0
flags           db      0
exec_ax         dw      0
exit_word       dw      0
                dw      0               ; no bursts, no snapshots
                dw      0
                dw      0
                dw      0
                dw      0
                dw      0FFFFh          ; no memory squeeze
vectors_changed dw      0
                times 4 db 0
screen:         times 4004 db 0
screen_end:

saved_sp        dw      0
        EXEC_BLOCK

code_end:
        absolute code_end
        alignb  2
        NAME_BUFFERS
ctl_buf         resb    CTL_MAX
vectors         resb    1024
        alignb  2
                resb    1024
stack_top:
image_end:
