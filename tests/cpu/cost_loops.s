@ Loops of known cycle counts, each between two writes to the probe. PARAMS: turns.
        .include "common.inc"
        .thumb_set systick_handler, Default_Handler
        .thumb_set irq0_handler, Default_Handler

        .macro mark
        str r0, [r7]
        .endm

        .thumb_func
        .global reset
reset:
        ldr r7, =PROBE
        ldr r3, =RESULTS
        ldr r0, =PARAMS
        ldr r8, [r0]

        mov r1, r8
        mark
        .balign 8
1:      subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      ldr r2, [r3]
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      ldr r2, [r3]
        ldr r4, [r3, #4]
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      mla r2, r2, r2, r2
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      push {r4, r5}
        pop {r4, r5}
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      subs r1, #1
        .rept 8
        nop
        .endr
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      ldr r2, =0x12345678
        subs r1, #1
        bne 1b
        b 2f
        .ltorg
2:      mark

        mov r1, r8
        .balign 8
1:      .rept 8
        add.w r2, r2, #1
        .endr
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
        nop
        nop
        nop
1:      add.w r2, r2, #1
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      adds r2, #1
        it eq
        moveq r2, r2
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      add.w r2, r2, #1
        it eq
        moveq r2, r2
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      adds r4, #0
        ldr r2, [r3]
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      adds r3, #0
        ldr r2, [r3]
        subs r1, #1
        bne 1b
        mark

        mov r1, r8
        .balign 8
1:      bl leaf
        subs r1, #1
        bne 1b
        mark
        b .

        .balign 8
        .thumb_func
leaf:
        bx lr
