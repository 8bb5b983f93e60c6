; Free space probe: for each drive letter in the tail, one line "X=HHHHHHHH" with the free
; bytes INT 21h 36h reports (clusters * sectors * bytes), or "X=none" when AX=FFFFh.
        cpu     386
        org     100h

        mov     si, 81h
next:   lodsb
        cmp     al, 13
        je      done
        cmp     al, ' '
        je      next
        and     al, 0DFh
        call    print_char
        push    ax
        mov     al, '='
        call    print_char
        pop     ax
        sub     al, 'A' - 1
        mov     dl, al
        push    si
        mov     ah, 36h
        int     21h
        pop     si
        cmp     ax, 0FFFFh
        je      .none
        call    print_free
        jmp     next
.none:  push    si
        mov     si, s_none
        call    print_str
        pop     si
        call    print_crlf
        jmp     next
done:   mov     ax, 4C00h
        int     21h

%include "Print.inc"

s_none  db      'none', 0
