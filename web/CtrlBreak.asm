; CTRLBRK.COM: stays resident and turns one key into a Ctrl-Break, as a PC's BIOS delivers it.
;
; The page's DOSBox passes no Ctrl+Pause or Ctrl+ScrollLock on to DOS, and its BIOS would not
; raise INT 1Bh for them anyway. The page sends F11 instead (it never passes the visitor's own
; F11 on); this hook on the keyboard interrupt swallows that key, puts the 0000h key a BIOS
; stores for Ctrl-Break into the keyboard buffer (so that a program waiting for a key wakes
; up) and raises INT 1Bh, the BIOS Ctrl-Break interrupt that programs hook. Every other key
; goes on to the BIOS unchanged. 8086 code; the resident part is the hook alone.

        cpu     8086
        org     100h

TRIGGER equ     57h                     ; the make code of F11

start:  jmp     install

old_int9:
        dd      0

keyboard:
        push    ax
        in      al, 60h                 ; the scan code; reading it again later is harmless
        cmp     al, TRIGGER
        je      .break
        pop     ax
        jmp     far [cs:old_int9]
.break: push    cx
        mov     ah, 05h                 ; store key CX = 0000h
        xor     cx, cx
        int     16h
        pop     cx
        int     1Bh
        mov     al, 20h                 ; end of interrupt, as the BIOS handler would
        out     20h, al
        pop     ax
        iret

resident_end:

install:
        mov     ax, 3509h
        int     21h
        mov     [old_int9], bx
        mov     [old_int9 + 2], es
        mov     ax, 2509h
        mov     dx, keyboard
        int     21h
        mov     es, [2Ch]               ; the environment is not needed
        mov     ah, 49h
        int     21h
        mov     dx, (resident_end - start + 100h + 15) >> 4
        mov     ax, 3100h
        int     21h
