; Never ends: for the rig's timeout.
        org     100h
        sti
        jmp     $
