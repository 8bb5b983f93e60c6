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

CTL_MAX         equ     4096
ERR_CONTROL     equ     1

start:
        mov     sp, stack_top
        mov     ah, 4Ah
        mov     bx, (image_end - $$ + 100h + 15) / 16
        int     21h

        mov     si, 81h
        mov     di, ctl_name
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.copy:  cmp     al, ' '
        jbe     .named
        stosb
        lodsb
        jmp     .copy
.named: mov     byte [di], 0

        mov     ax, 3D00h
        mov     dx, ctl_name
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, CTL_MAX
        mov     dx, ctl_buf
        int     21h
        jc      fail
        mov     ah, 3Eh
        int     21h
        cmp     word [ctl_buf], 'RI'
        jne     fail
        cmp     word [ctl_buf+2], 'GC'
        jne     fail

        mov     si, ctl_buf+8
        mov     di, prog_name
        call    take_counted
        mov     byte [di], 0
        mov     di, tail+1
        call    take_counted
        mov     [tail], cl
        mov     byte [di], 0Dh
        mov     di, result_name
        call    take_counted
        mov     byte [di], 0

        test    byte [ctl_buf+6], 1     ; keep the screen, or a cleared 80x25 one
        jnz     .kept
        mov     ax, 0003h
        int     10h
.kept:
        mov     si, tail+1
        mov     di, fcb1
        mov     ax, 2901h
        int     21h
        mov     di, fcb2
        mov     ax, 2901h
        int     21h
        mov     [exec_block+4], cs
        mov     [exec_block+8], cs
        mov     [exec_block+12], cs

        call    copy_vectors
        mov     [saved_sp], sp
        mov     ax, 4B00h
        mov     dx, prog_name
        mov     bx, exec_block
        int     21h
        mov     [cs:exec_ax], ax
        mov     byte [cs:exec_cf], 0
        jnc     .ran
        mov     byte [cs:exec_cf], 1
.ran:   cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, ax
        mov     es, ax
        cld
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

; Copies a counted string from DS:SI to ES:DI (at most 127 bytes); CL = its length.
take_counted:
        cld
        lodsb
        and     al, 7Fh
        mov     cl, al
        xor     ch, ch
        push    cx
        rep     movsb
        pop     cx
        ret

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
exec_block:     dw      0
                dw      tail, 0
                dw      fcb1, 0
                dw      fcb2, 0

code_end:
        absolute code_end
        alignb  2
fcb1            resb    37
fcb2            resb    37
ctl_name        resb    128
prog_name       resb    130
tail            resb    130
result_name     resb    130
ctl_buf         resb    CTL_MAX
vectors         resb    1024
        alignb  2
                resb    1024
stack_top:
image_end:
