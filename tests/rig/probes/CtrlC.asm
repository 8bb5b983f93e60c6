; Invokes INT 23h without a handler of its own: it runs whatever it inherited.
        org     100h
        mov     ax, 0003h
        int     10h
        int     23h
        mov     ax, 4C00h
        int     21h
