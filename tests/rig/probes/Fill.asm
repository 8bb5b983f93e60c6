; Fill probe: creates the file named in the tail and writes 60,000-byte blocks until a
; write comes back short (or 12 blocks). Writes "w=AX" per write, then "t=" the bytes
; written in all, then "f=" what 36h reports free on that drive afterwards.
        cpu     386
        org     100h
BLOCK   equ     60000

        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        dec     si
        mov     [name_at], si
        mov     di, si
.end:   lodsb
        cmp     al, ' '
        ja      .end
        mov     byte [si-1], 0
        mov     al, [di]
        and     al, 0DFh
        sub     al, 'A' - 1
        mov     [drive], al

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, [name_at]
        int     21h
        jc      failed
        mov     [handle], ax
        mov     byte [blocks], 12
write:  mov     ah, 40h
        mov     bx, [handle]
        mov     cx, BLOCK
        mov     dx, data
        int     21h
        jc      failed
        push    ax
        mov     si, s_w
        call    print_str
        call    print_hex4
        call    print_crlf
        pop     ax
        movzx   eax, ax
        add     [total], eax
        cmp     ax, BLOCK
        jb      closed
        dec     byte [blocks]
        jnz     write
closed: mov     ah, 3Eh
        mov     bx, [handle]
        int     21h
        mov     si, s_t
        call    print_str
        mov     eax, [total]
        call    print_hex8
        call    print_crlf
        mov     si, s_f
        call    print_str
        mov     ah, 36h
        mov     dl, [drive]
        int     21h
        call    print_free
        mov     ax, 4C00h
        int     21h
failed: mov     si, s_err
        call    print_str
        call    print_hex4
        mov     ax, 4C01h
        int     21h

%include "Print.inc"

s_w     db      'w=', 0
s_t     db      't=', 0
s_f     db      'f=', 0
s_err   db      'error ', 0
name_at dw      0
handle  dw      0
drive   db      0
blocks  db      0
        align   4
total   dd      0
data:                                   ; 60,000 bytes of whatever follows
