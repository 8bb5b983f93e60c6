; Key probe. Per key it writes "w=W k=KKKK b=B": W is 1 when INT 16h 01h said a key was
; waiting just before the read, KKKK the key INT 16h 00h returned, B how many times
; INT 1Bh has run so far. Esc ends it with the number of keys read as exit code.
; Tail "n": read without asking first (w=-). Tail "d": read with DOS 21h/08h (k=00CC).
        cpu     386
        org     100h

        mov     ax, 0003h
        int     10h
        mov     ax, 351Bh
        int     21h
        mov     [old1b], bx
        mov     [old1b+2], es
        mov     ax, 251Bh
        mov     dx, break_hook
        int     21h
        mov     al, [82h]               ; first letter after the blank
        mov     [mode], al

next:   mov     si, s_w
        call    print_str
        cmp     byte [mode], 'n'
        je      .no_peek
        cmp     byte [mode], 'd'
        je      .no_peek
        mov     ah, 01h
        int     16h
        mov     al, '1'
        jnz     .peeked
        mov     al, '0'
        jmp     .peeked
.no_peek:
        mov     al, '-'
.peeked:
        call    print_char
        cmp     byte [mode], 'd'
        je      .dos
        xor     ah, ah
        int     16h
        jmp     .got
.dos:   mov     ah, 08h
        int     21h
        xor     ah, ah
.got:   inc     byte [count]
        push    ax
        mov     si, s_k
        call    print_str
        call    print_hex4
        mov     si, s_b
        call    print_str
        mov     al, [breaks]
        add     al, '0'
        call    print_char
        call    print_crlf
        pop     ax
        cmp     ax, 011Bh
        je      done
        cmp     ax, 001Bh
        je      done
        jmp     next

done:   push    ds
        mov     ax, 251Bh
        lds     dx, [old1b]
        int     21h
        pop     ds
        mov     ah, 4Ch
        mov     al, [count]
        int     21h

break_hook:
        inc     byte [cs:breaks]
        iret

%include "Print.inc"

s_w     db      'w=', 0
s_k     db      ' k=', 0
s_b     db      ' b=', 0
mode    db      0
count   db      0
breaks  db      0
old1b   dd      0
