# Lh1Tree::Update for DOS: the same steps as Lh1TreeUpdate.cpp, seven instructions a
# level where no swap is due. Called as the compiler calls it (-mregparm=3): this in EAX,
# the symbol in DX; EBX, ESI, EDI and EBP are kept.
#
# Lh1Tree's layout (Lh1Tree.h): Freq[628] at 0, Child[627] at 1256, Parent[627 + 314] at
# 2510; the root is slot 626, a child value of 627 or more is a leaf.

        .code16
        .set    FREQ, 0
        .set    CHILD, 1256
        .set    PARENT, 2510
        .set    LEAF_SLOT, PARENT + 2 * 627     # Parent[627 + symbol]: the symbol's leaf
        .set    ROOT_FREQ, 2 * 626
        .set    SLOTS, 627

        .section .text._ZN7Lh1Tree6UpdateEt, "ax"
        .globl  _ZN7Lh1Tree6UpdateEt
_ZN7Lh1Tree6UpdateEt:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %eax, %ebx
        movzwl  %dx, %esi
        cmpw    $0x8000, ROOT_FREQ(%ebx)
        jne     1f
        calll   _ZN7Lh1Tree7RebuildEv           # this is still in EAX
1:      movzwl  LEAF_SLOT(%ebx,%esi,2), %esi    # c: the symbol's leaf
2:      movw    FREQ(%ebx,%esi,2), %ax          # f
        cmpw    FREQ+2(%ebx,%esi,2), %ax
        je      4f
3:      incw    FREQ(%ebx,%esi,2)
        movzwl  PARENT(%ebx,%esi,2), %esi       # the root's parent is 0, never a parent
        testl   %esi, %esi
        jnz     2b
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        # Slot c + 1 holds f too: swap contents with l, the highest slot that does. The
        # search looks at two slots a step (reads stop at the sentinel, slot 627).
4:      movl    %eax, %edx
        shll    $16, %edx
        movw    %ax, %dx                        # f in both halves
        leal    -1(%esi), %edi
5:      addl    $2, %edi                        # Freq[edi] is f
        cmpl    %edx, FREQ+2(%ebx,%edi,2)
        je      5b
        cmpw    %ax, FREQ+2(%ebx,%edi,2)
        jne     6f
        incl    %edi
6:                                              # l
        movzwl  CHILD(%ebx,%esi,2), %eax        # a
        movzwl  CHILD(%ebx,%edi,2), %edx        # b
        movw    %dx, CHILD(%ebx,%esi,2)
        movw    %ax, CHILD(%ebx,%edi,2)
        movw    %di, PARENT(%ebx,%eax,2)
        cmpw    $SLOTS, %ax
        jae     7f
        movw    %di, PARENT+2(%ebx,%eax,2)
7:      movw    %si, PARENT(%ebx,%edx,2)
        cmpw    $SLOTS, %dx
        jae     8f
        movw    %si, PARENT+2(%ebx,%edx,2)
8:      movl    %edi, %esi                      # c = l
        jmp     3b

        .section .note.GNU-stack, "", @progbits
