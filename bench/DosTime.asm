; DOSTIME.COM: runs one DOS program and times it, and the files it and its children create,
; by the PIT's channel 0 (1,193,182 counts a second), in emulated time.
;
; Usage: DOSTIME.COM <log file> <program> [arguments]
;
; Channel 0 is set to mode 2 with the same divisor (65,536) as the BIOS's mode 3, so the
; timer interrupt keeps its rate and the count falls by one per PIT clock; a time is the
; low word of the BIOS tick count (0040:006C) above the counts elapsed in the current tick.
; INT 21h is hooked while the program runs: every create (3Ch), close (3Eh) and exec (4Bh,
; on entry and on return) is written down with its time and the exec depth.
;
; Log file (little endian): "PITL", word entry count, word 1 when entries were dropped,
; word carry after our exec (1: AX is the error), word AX after it, word 4Dh after it
; (termination type, exit code); then per entry 20 bytes:
;   byte kind ('X' exec, 'R' return from it, 'C' create, 'E' close), byte depth (who
;   called: 0 us, 1 the program we ran, 2 a program it runs, ...), word BX (a close's handle), dword time, 12 bytes: the name a create
;   or an exec gives, after its last '\' or ':', NUL-padded.
; Exit code: the program's, or FDh when it did not run.

        cpu     386
        org     100h

%include "../rig/RigSteps.inc"        ; the rig's EXEC steps

MAX_ENTRIES     equ     400
ENTRY_SIZE      equ     20
NAME_SIZE       equ     12

start:
        mov     sp, stack_top
        mov     ah, 4Ah                 ; keep only our image and stack
        mov     bx, (image_end - $$ + 100h + 15) >> 4
        int     21h
        cld

        ; the log's name, then the program's, then its tail
        mov     si, 81h
        mov     di, result_name
        call    take_word
        mov     di, prog_name
        call    take_word
        cmp     byte [prog_name], 0
        je      usage
        dec     si                      ; the tail keeps the blank before the arguments
        mov     di, tail+1
        xor     cx, cx
.tail:  lodsb
        cmp     al, 0Dh
        je      .tailed
        stosb
        inc     cx
        jmp     .tail
.tailed:
        mov     [tail], cl
        mov     byte [di], 0Dh
        PREPARE_EXEC

        mov     al, 34h                 ; channel 0, low then high byte, mode 2
        out     43h, al
        xor     al, al
        out     40h, al
        out     40h, al

        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21+2], es
        mov     ax, 2521h
        mov     dx, hook21
        int     21h
        push    cs
        pop     es

        EXEC_CHILD
        mov     ax, [exec_ax]
        mov     [head_exec_ax], ax
        mov     al, [exec_cf]
        mov     [head_exec_cf], al
        mov     ah, 4Dh
        int     21h
        mov     [head_exit], ax

        push    ds
        mov     ax, 2521h
        lds     dx, [old21]
        int     21h
        pop     ds
        mov     al, 36h                 ; channel 0 back to the BIOS's mode 3
        out     43h, al
        xor     al, al
        out     40h, al
        out     40h, al

        ; the log
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, result_name
        int     21h
        jc      failed
        mov     bx, ax
        mov     ax, [entry_count]
        mov     cx, ENTRY_SIZE
        mul     cx
        add     ax, entries - head
        mov     cx, ax
        mov     ah, 40h
        mov     dx, head
        int     21h
        mov     ah, 3Eh
        int     21h
        cmp     byte [head_exec_cf], 0
        jne     failed
        mov     al, [head_exit]
        mov     ah, 4Ch
        int     21h

usage:  mov     ah, 09h
        mov     dx, usage_text
        int     21h
failed: mov     ax, 4CFDh
        int     21h

; Copies the next blank-separated word of the command tail at DS:SI to DS:DI as a
; NUL-terminated name; SI is left behind it.
take_word:
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.copy:  cmp     al, ' '
        jbe     .done
        stosb
        lodsb
        jmp     .copy
.done:  mov     byte [di], 0
        ret

; INT 21h: creates, closes and execs are written down, then DOS does them.
hook21:
        cmp     ah, 3Ch
        je      .create
        cmp     ah, 3Eh
        je      .close
        cmp     ah, 4Bh
        je      .exec
.dos:   jmp     far [cs:old21]
.create:
        push    ax
        mov     al, 'C'
        call    note
        pop     ax
        jmp     .dos
.close:
        push    ax
        mov     al, 'E'
        call    note
        pop     ax
        jmp     .dos
.exec:
        push    ax
        mov     al, 'X'
        call    note
        pop     ax
        inc     byte [cs:depth]
        pushf
        call    far [cs:old21]
        ; DOS has taken our caller's stack back; the flags carry the result
        pushf
        dec     byte [cs:depth]
        push    ax
        mov     al, 'R'
        call    note
        pop     ax
        popf
        retf    2

; Writes down event AL now: the depth, BX, the time and, for a create or an exec, the name
; at DS:DX. Keeps every register.
note:
        push    es
        push    di
        push    si
        push    cx
        push    bx
        push    ax
        push    cs
        pop     es
        cld
        mov     di, [cs:entry_count]
        cmp     di, MAX_ENTRIES
        jb      .room
        mov     byte [cs:head_dropped], 1
        jmp     .done
.room:  inc     word [cs:entry_count]
        imul    di, di, ENTRY_SIZE
        add     di, entries
        stosb                           ; kind
        mov     ah, al
        mov     al, [cs:depth]
        stosb
        mov     ax, bx
        stosw
        call    now
        stosw
        mov     ax, bx
        stosw
        ; the name after its last '\' or ':' (only a create and an exec have one)
        mov     cx, NAME_SIZE
        cmp     byte [es:di-8], 'C'
        je      .named
        cmp     byte [es:di-8], 'X'
        jne     .pad
.named: mov     si, dx
        mov     bx, dx
.find:  lodsb
        test    al, al
        jz      .found
        cmp     al, '\'
        je      .after
        cmp     al, ':'
        jne     .find
.after: mov     bx, si
        jmp     .find
.found: mov     si, bx
.name:  lodsb
        test    al, al
        jz      .pad0
        stosb
        loop    .name
        jmp     .done
.pad0:
.pad:   xor     al, al
        rep     stosb
.done:  pop     ax
        pop     bx
        pop     cx
        pop     si
        pop     di
        pop     es
        ret

; BX:AX = the time: BIOS ticks (low word) and PIT counts elapsed in this tick. With
; interrupts on, so that a tick that ends while we read is counted before we read again.
now:
        push    ds
        push    cx
        push    dx
        xor     ax, ax
        mov     ds, ax
        sti
.again: mov     bx, [46Ch]
        xor     al, al                  ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        xchg    al, ah
        mov     cx, [46Ch]
        cmp     cx, bx
        jne     .again
        neg     ax
        pop     dx
        pop     cx
        pop     ds
        ret

usage_text      db      "Usage: DOSTIME log-file program [arguments]", 0Dh, 0Ah, "$"

old21           dd      0
depth           db      0
saved_sp        dw      0
exec_ax         dw      0
exec_cf         db      0

        EXEC_BLOCK

head            db      "PITL"
entry_count     dw      0
head_dropped    dw      0
head_exec_cf    dw      0
head_exec_ax    dw      0
head_exit       dw      0


image_data:
entries         equ     image_data
        absolute image_data
                resb    MAX_ENTRIES * ENTRY_SIZE
        NAME_BUFFERS
                resb    1024
stack_top:
image_end:
