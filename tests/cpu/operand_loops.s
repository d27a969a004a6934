@ Loops of a long multiply or a divide on the operands in PARAMS + 4 and + 8, each between
@ two writes to the probe. PARAMS: turns.
        .include "common.inc"
        .thumb_set systick_handler, Default_Handler
        .thumb_set irq0_handler, Default_Handler

        .macro timed insn:vararg
        mov r1, r8
        .balign 8
1:      \insn
        subs r1, #1
        bne 1b
        str r0, [r7]
        .endm

        .thumb_func
        .global reset
reset:
        ldr r7, =PROBE
        ldr r0, =PARAMS
        ldr r8, [r0]
        ldr r5, [r0, #4]
        ldr r6, [r0, #8]
        str r0, [r7]
        timed umull r2, r4, r5, r6
        timed smull r2, r4, r5, r6
        timed umlal r2, r4, r5, r6
        timed udiv r2, r5, r6
        timed sdiv r2, r5, r6
        b .
