# Lh1WalkTree (Lh1Walk.h) for DOS, six instructions a level. Called as the compiler calls
# it (-mregparm=3): bits in EAX, the node in EDX, the child table in ECX; returns the bits
# in EAX and the node in EDX (-freg-struct-return).

        .code16
        .set    SLOTS, 627                      # a child value from here on is a leaf

        .section .text._Z11Lh1WalkTreejjPKt, "ax"
        .globl  _Z11Lh1WalkTreejjPKt
_Z11Lh1WalkTreejjPKt:
1:      addl    %eax, %eax                      # the next bit into CF; 0: it was the mark
        jz      2f
        adcl    $0, %edx                        # the first child, or the one after it
        movzwl  (%ecx,%edx,2), %edx
        cmpl    $SLOTS, %edx
        jb      1b
        retl
2:      movl    $0x80000000, %eax               # the mark alone: no bits left
        retl

        .section .note.GNU-stack, "", @progbits
