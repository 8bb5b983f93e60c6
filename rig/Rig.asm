; RIG.COM: runs one DOS program under a key script and records what it leaves behind.
;
; Usage: RIG.COM <control file>
;
; Control file (little endian):
;   "RIGC", word squeeze (paragraphs left free for the child, FFFFh: no squeeze),
;   word options (bit 0: keep the screen as it is; bit 1: the keys come from the BIOS,
;   INT 16h is left alone; bit 2: a host wait before the program starts), byte n + n
;   bytes program name,
;   byte n + n bytes command tail, byte n + n bytes result file name,
;   word burst count, then per burst: word key count, key words.
;   Key word FFFFh is Ctrl-Break. Key word FFFDh waits for the host: the rig counts it in
;   the byte at 0040:00F0, then reads one key from the BIOS (the host's go-ahead) and goes
;   on with the next key.
;
; Snapshots go to XMS, or without an XMS driver to extended memory from 2 MB on (INT 15h
; 87h), where a DOS without a memory manager leaves it alone.
;
; Result file: the field table in rig/RigFiles.h (rigfile::ResultFields).

        cpu     386
        org     100h

%include "RigSteps.inc"

BREAK_KEY       equ     0FFFFh          ; Ctrl-Break in the script
BREAK_DONE      equ     0FFFEh          ; Ctrl-Break whose INT 1Bh already ran
HOST_KEY        equ     0FFFDh          ; wait for the host's go-ahead
HOST_DONE       equ     0FFFCh
HOST_COUNT      equ     0F0h            ; in the BIOS data segment (the inter-application area)
EXT_BASE        equ     20h             ; extended memory snapshots: from 2 MB (bits 16-23)
CTL_MAX         equ     16384
SNAP_SIZE       equ     4004            ; 80x25 cells, then column, row, video mode, page
SNAP_KB         equ     4               ; XMS per snapshot
OOK_EXIT        equ     0FEh            ; exit code of a child ended for lack of keys

F_OUT_OF_KEYS   equ     1
F_IN_DOS_READ   equ     2               ; out of keys inside a read DOSBox made for DOS
F_DEFAULT_23    equ     4               ; the child invoked the INT 23h it inherited

ERR_CONTROL     equ     1               ; status: control file unreadable or malformed
ERR_XMS         equ     2               ; no XMS for the snapshots
ERR_SHRINK      equ     3

start:
        mov     sp, stack_top
        mov     ah, 4Ah                 ; keep only our image and stack
        mov     bx, (image_end - $$ + 100h + 15) >> 4
        int     21h

        CONTROL_FILE_NAME
        READ_CONTROL_FILE fail_early
        mov     [ctl_size], ax
        mov     ah, 3Eh
        int     21h

        cmp     dword [ctl_buf], 'RIGC'
        jne     fail_early
        mov     ax, [ctl_buf+4]
        mov     [squeeze], ax
        mov     ax, [ctl_buf+6]
        mov     [options], ax
        TAKE_NAMES
        lodsw
        mov     [bursts_total], ax
        mov     [bursts_left], ax
        mov     [next_burst], si
        ; the bursts must end inside what we read
        mov     cx, ax
.check: jcxz    .checked
        lodsw
        shl     ax, 1
        add     si, ax
        jc      fail_early
        loop    .check
.checked:
        mov     ax, ctl_buf
        add     ax, [ctl_size]
        cmp     si, ax
        ja      fail_early

        cmp     word [bursts_total], 0
        je      .no_xms
        mov     ax, 4300h               ; snapshots go to XMS: nothing taken from the child
        int     2Fh
        cmp     al, 80h
        jne     .no_driver
        mov     ax, 4310h
        int     2Fh
        mov     [xms_entry], bx
        mov     [xms_entry+2], es
        push    cs
        pop     es
        mov     ah, 09h
        mov     dx, [bursts_total]
        shl     dx, 2                   ; SNAP_KB each
        call    far [xms_entry]
        cmp     ax, 1
        jne     .xms_fail
        mov     [xms_handle], dx
        jmp     .no_xms
.no_driver:                             ; INT 15h 88h: KB above 1 MB
        push    cs
        pop     es
        mov     ah, 88h
        int     15h
        jc      .xms_fail
        mov     dx, [bursts_total]
        shl     dx, 2
        add     dx, 1024                ; from 2 MB on
        cmp     ax, dx
        jb      .xms_fail
        mov     byte [ext_moves], 1
        mov     word [xms_handle], 1    ; stands for extended memory (0 is seg:offset)
        jmp     .no_xms
.xms_fail:
        mov     word [status], ERR_XMS
        jmp     write_result
.no_xms:
        push    ds                      ; no host go-ahead seen yet
        push    40h
        pop     ds
        mov     byte [HOST_COUNT], 0
        pop     ds

        cmp     word [squeeze], 0FFFFh
        je      .squeezed
        call    squeeze_memory
.squeezed:

        test    byte [options], 1
        jnz     .screen_kept
        mov     ax, 0003h
        int     10h
.screen_kept:

        PREPARE_EXEC

        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16+2], es
        mov     ax, 351Bh
        int     21h
        mov     [old1b], bx
        mov     [old1b+2], es
        mov     ax, 3523h
        int     21h
        mov     [old23], bx
        mov     [old23+2], es
        push    cs
        pop     es
        test    byte [options], 2
        jnz     .bios_keys
        mov     ax, 2516h
        mov     dx, int16
        int     21h
.bios_keys:
        mov     ax, 2523h               ; the child's inherited Ctrl-C handler
        mov     dx, int23
        int     21h

        call    copy_vectors            ; with our own hooks in place
        test    byte [options], 4
        jz      .go
        call    host_wait
.go:
        EXEC_CHILD
        call    count_vectors
        push    ds
        push    40h
        pop     ds
        mov     al, [71h]               ; the BIOS break flag as the program left it
        pop     ds
        mov     [break_flag], al

        mov     ax, 2516h
        lds     dx, [old16]
        int     21h
        push    cs
        pop     ds
        mov     ax, 251Bh
        lds     dx, [old1b]
        int     21h
        push    cs
        pop     ds
        mov     ax, 2523h
        lds     dx, [old23]
        int     21h
        push    cs
        pop     ds

        mov     ah, 4Dh
        int     21h
        mov     [exit_word], ax

write_result:
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, result_name
        int     21h
        jc      fail_late
        mov     [result_handle], ax
        mov     dx, header
        mov     cx, header_end - header
        call    write_out
        call    grab_screen
        mov     dx, snap_buf
        mov     cx, SNAP_SIZE
        call    write_out
        ; snapshots, back from XMS one by one
        xor     bp, bp
.snap:  cmp     bp, [released]
        jae     .snaps_done
        mov     ax, [xms_handle]
        mov     [xmove_src_handle], ax
        mov     ax, bp
        shl     ax, 12                  ; 4096 bytes a slot (max 16 slots per 64 KB)
        mov     dx, bp
        shr     dx, 4
        mov     [xmove_src_off], ax
        mov     [xmove_src_off+2], dx
        mov     word [xmove_dst_handle], 0
        mov     word [xmove_dst_off], snap_buf
        mov     [xmove_dst_off+2], cs
        call    snap_move
        mov     dx, snap_buf
        mov     cx, SNAP_SIZE
        call    write_out
        inc     bp
        jmp     .snap
.snaps_done:
        mov     bx, [result_handle]
        mov     ah, 3Eh
        int     21h
        mov     dx, [xms_handle]
        test    dx, dx
        jz      .freed
        cmp     byte [ext_moves], 0
        jne     .freed
        mov     ah, 0Ah
        call    far [xms_entry]
.freed: mov     ax, 4C00h
        int     21h

fail_late:
        mov     ax, 4C02h
        int     21h
fail_early:
        mov     ax, 4C01h
        int     21h

; Moves one snapshot as the xmove block says: through XMS, or through INT 15h 87h with
; handle n standing for extended memory from EXT_BASE. Keeps all registers.
snap_move:
        pusha
        push    es
        cmp     byte [cs:ext_moves], 0
        jne     .ext
        mov     si, xmove
        mov     ah, 0Bh
        call    far [cs:xms_entry]
        jmp     .done
.ext:   push    cs
        pop     es
        mov     si, xmove_src_handle
        mov     di, gdt_src
        call    .linear
        mov     si, xmove_dst_handle
        mov     di, gdt_dst
        call    .linear
        mov     si, gdt
        mov     cx, SNAP_SIZE / 2
        mov     ah, 87h
        int     15h
.done:  pop     es
        popa
        ret
; [SI]: handle, offset (dd); into the descriptor at DI: base bits 0-23, then 24-31.
.linear:
        mov     ax, [cs:si+2]
        mov     dx, [cs:si+4]
        cmp     word [cs:si], 0
        jne     .high
        mov     bx, dx                  ; segment:offset
        shr     dx, 12
        shl     bx, 4
        add     ax, bx
        adc     dx, 0
        jmp     .put
.high:  add     dx, EXT_BASE
.put:   mov     [cs:di+2], ax
        mov     [cs:di+4], dl
        mov     [cs:di+7], dh
        ret

; Counts a host wait at 0040:00F0 and reads the host's go-ahead key from the BIOS.
host_wait:
        push    ax
        push    ds
        push    40h
        pop     ds
        inc     byte [HOST_COUNT]
        pop     ds
        xor     ah, ah
        pushf
        call    far [cs:old16]
        pop     ax
        ret

%include "Vectors.inc"

; Writes CX bytes from DS:DX to the result file.
write_out:
        mov     bx, [result_handle]
        mov     ah, 40h
        int     21h
        ret

        TAKE_COUNTED_ROUTINE

; Leaves no free block larger than [squeeze] paragraphs.
squeeze_memory:
        mov     bp, 8                   ; at most this many blocks to take
.next:  mov     ah, 48h
        mov     bx, 0FFFFh
        int     21h                     ; fails; BX = largest free block
        mov     [squeeze_left], bx
        cmp     bx, [squeeze]
        jbe     .done
        sub     bx, [squeeze]
        dec     bx                      ; the new block's arena header
        jnz     .take
        inc     bx
.take:  mov     ah, 48h
        int     21h
        jc      .done
        dec     bp
        jnz     .next
.done:  ret

; Copies the screen and cursor into snap_buf. Keeps all registers.
grab_screen:
        pusha
        push    ds
        push    es
        push    cs
        pop     es
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        mov     di, snap_buf
        mov     cx, 2000
        cld
        rep     movsw
        mov     ax, 40h
        mov     ds, ax
        movzx   bx, byte [62h]          ; active page
        shl     bx, 1
        mov     ax, [bx+50h]            ; its cursor: column, row
        shr     bx, 1
        stosw
        mov     al, [49h]               ; video mode
        mov     ah, bl
        stosw
        pop     es
        pop     ds
        popa
        ret

; ---- INT 16h: the key script ------------------------------------------------
int16:
        cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .peek
        cmp     ah, 11h
        je      .peek
        jmp     far [cs:old16]

.peek:  sti
        cmp     word [cs:cur_left], 0
        je      .none
        call    front_key
        push    bp
        mov     bp, sp
        and     byte [bp+6], ~40h       ; ZF clear: a key is waiting
        pop     bp
        iret
.none:  push    bp
        mov     bp, sp
        or      byte [bp+6], 40h        ; ZF set: none
        pop     bp
        iret

.read:  sti
        cmp     word [cs:cur_left], 0
        jne     .take
        cmp     word [cs:bursts_left], 0
        je      .out_of_keys
        call    release_burst
        jmp     .read
.take:  call    front_key
        add     word [cs:cur_key], 2
        dec     word [cs:cur_left]
        inc     word [cs:keys_read]
        iret

.out_of_keys:
        or      byte [cs:flags], F_OUT_OF_KEYS
        push    bp
        mov     bp, sp
        mov     ax, [bp+4]              ; caller's CS
        pop     bp
        mov     [cs:out_of_keys_cs], ax
        cmp     ax, 0F000h
        jb      .end_child
        or      byte [cs:flags], F_IN_DOS_READ
.end_child:
        mov     ax, 4C00h + OOK_EXIT
        int     21h

; AX = the key at the front of the current burst. A Ctrl-Break there raises INT 1Bh the
; first time the program reaches it and reads as 0000h. A host wait there is passed once
; the host has said go, and the key after it is the front.
front_key:
        push    si
.again: mov     si, [cs:cur_key]
        mov     ax, [cs:si]
        cmp     ax, HOST_KEY
        jne     .not_host
        mov     word [cs:si], HOST_DONE
        call    host_wait
.not_host:
        mov     ax, [cs:si]
        cmp     ax, HOST_DONE
        jne     .not_passed
        cmp     word [cs:cur_left], 1   ; a wait that ends its burst reads as 0000h
        je      .zero
        add     word [cs:cur_key], 2
        dec     word [cs:cur_left]
        jmp     .again
.zero:  xor     ax, ax
        jmp     .done
.not_passed:
        cmp     ax, BREAK_KEY
        jne     .plain
        mov     word [cs:si], BREAK_DONE
        inc     word [cs:breaks_raised]
        int     1Bh
        xor     ax, ax
        jmp     .done
.plain: cmp     ax, BREAK_DONE
        jne     .done
        xor     ax, ax
.done:  pop     si
        ret

; The program waits with the burst used up: snapshot, then make the next burst current.
release_burst:
        pusha
        push    ds
        cld
        push    cs
        pop     ds
        call    grab_screen
        mov     ax, [released]
        mov     dx, ax
        shl     ax, 12
        shr     dx, 4
        mov     [xmove_dst_off], ax
        mov     [xmove_dst_off+2], dx
        mov     ax, [xms_handle]
        mov     [xmove_dst_handle], ax
        mov     word [xmove_src_handle], 0
        mov     word [xmove_src_off], snap_buf
        mov     [xmove_src_off+2], cs
        call    snap_move
        mov     si, [next_burst]
        lodsw
        mov     [cur_key], si
        mov     [cur_left], ax
        shl     ax, 1
        add     si, ax
        mov     [next_burst], si
        dec     word [bursts_left]
        inc     word [released]
        pop     ds
        popa
        ret

; ---- INT 23h inherited by the child: end it with exit code 3 ----------------
int23:
        or      byte [cs:flags], F_DEFAULT_23
        mov     ax, 4C03h
        int     21h

; ---- data ---------------------------------------------------------------------
        align   2
header:
                db      'RIGR'
                dw      1               ; format version
status          dw      0
exec_cf         db      0
flags           db      0
exec_ax         dw      0
exit_word       dw      0
released        dw      0               ; bursts released = snapshots taken
keys_read       dw      0
bursts_total    dw      0
breaks_raised   dw      0
out_of_keys_cs  dw      0
squeeze_left    dw      0FFFFh          ; largest free block after the squeeze
vectors_changed dw      0               ; 1 + the vectors the child left changed
break_flag      db      0               ; byte 0040:0071 after the child
                times 3 db 0
header_end:

squeeze         dw      0FFFFh
options         dw      0
ctl_size        dw      0
result_handle   dw      0
saved_sp        dw      0
old16           dd      0
old1b           dd      0
old23           dd      0
xms_entry       dd      0
xms_handle      dw      0
ext_moves       db      0               ; 1: snapshots through INT 15h 87h
bursts_left     dw      0
next_burst      dw      0
cur_key         dw      0
cur_left        dw      0

xmove:          dd      SNAP_SIZE
xmove_src_handle dw     0
xmove_src_off   dd      0
xmove_dst_handle dw     0
xmove_dst_off   dd      0

        EXEC_BLOCK

; INT 15h 87h: null, GDT, source, destination, two for the BIOS
gdt:            times 16 db 0
gdt_src:        dw      0FFFFh, 0
                db      0, 93h, 0, 0
gdt_dst:        dw      0FFFFh, 0
                db      0, 93h, 0, 0
                times 16 db 0

code_end:
        absolute code_end
        alignb  2
        NAME_BUFFERS
        alignb  2
snap_buf        resb    SNAP_SIZE
vectors         resb    1024
ctl_buf         resb    CTL_MAX + 16
        alignb  2
                resb    2048
stack_top:
image_end:
