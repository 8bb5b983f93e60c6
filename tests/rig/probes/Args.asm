; Start-up probe. Writes "cwd=D:\DIR" (19h, 47h), "tail=[...]" (its command tail),
; "name=..." (the program name after the environment) and "shift=HH" (INT 16h 02h).
; Exit code 0.
        cpu     386
        org     100h

        mov     si, s_cwd
        call    print_str
        mov     ah, 19h
        int     21h
        add     al, 'A'
        call    print_char
        mov     al, ':'
        call    print_char
        mov     al, '\'
        call    print_char
        mov     ah, 47h
        xor     dl, dl
        mov     si, path
        int     21h
        call    print_str
        call    print_crlf

        mov     si, s_tail
        call    print_str
        movzx   cx, byte [80h]
        mov     si, 81h
.tail:  jcxz    .tailed
        lodsb
        call    print_char
        loop    .tail
.tailed:
        mov     al, ']'
        call    print_char
        call    print_crlf

        mov     si, s_name
        call    print_str
        push    ds
        mov     ds, [2Ch]
        xor     si, si
.env:   lodsb                           ; to the double NUL
        test    al, al
        jnz     .env
        lodsb
        test    al, al
        jnz     .env
        add     si, 2                   ; the count word
        call    print_str
        pop     ds
        call    print_crlf

        mov     si, s_shift
        call    print_str
        mov     ah, 02h
        int     16h
        call    print_hex2
        call    print_crlf
        mov     ax, 4C00h
        int     21h

%include "Print.inc"

s_cwd   db      'cwd=', 0
s_tail  db      'tail=[', 0
s_name  db      'name=', 0
s_shift db      'shift=', 0
path:
