@ Runs the analysis kernel on each job the test leaves in RAM: it waits for a job number
@ at JOB, calls GOERTZEL_Thumb2 on the words and table there, stores the result and clears
@ JOB, then writes the probe.
        .include "common.inc"
        .thumb_set systick_handler, Default_Handler
        .thumb_set irq0_handler, Default_Handler

        .equ JOB, 0x20000000             @ word 0: job number, 1: count, 2: the kernel's return
        .equ STATES, 0x20000010          @ stateI[2], stateQ[2]
        .equ WORDS, 0x20000100
        .equ TABLE, 0x20001000

        .thumb_func
        .global reset
reset:
        ldr r7, =PROBE
        ldr r6, =JOB
1:      ldr r0, [r6]
        cmp r0, #0
        beq 1b
        ldr r0, =WORDS
        ldr r1, [r6, #4]
        ldr r2, =TABLE
        ldr r3, =STATES
        add r4, r3, #8
        push {r4, r5}
        bl GOERTZEL_Thumb2
        add sp, #8
        str r0, [r6, #8]
        movs r0, #0
        str r0, [r6]
        str r0, [r7]
        b 1b
