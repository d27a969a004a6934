@ Ways for a program to go wrong. PARAMS: which.
        .include "common.inc"
        .thumb_set systick_handler, Default_Handler
        .thumb_set irq0_handler, Default_Handler

        .thumb_func
        .global reset
reset:
        ldr r0, =PARAMS
        ldr r0, [r0]
        cmp r0, #0
        beq read_nowhere
        cmp r0, #1
        beq undefined_instruction
        cmp r0, #2
        beq recurse
        cmp r0, #3
        beq unhandled_interrupt
        b write_outside_memory

        .thumb_func
read_nowhere:
        ldr r0, =0x40001000
        ldr r0, [r0]
        b .

        .thumb_func
undefined_instruction:
        udf #0
        b .

        .thumb_func
recurse:
        push {r4, r5, r6, r7, lr}
        bl recurse
        pop {r4, r5, r6, r7, pc}

        .thumb_func
unhandled_interrupt:
        ldr r0, =NVIC_ISER0
        movs r1, #2
        str r1, [r0]
        ldr r0, =NVIC_ISPR0
        str r1, [r0]
        b .

        .thumb_func
write_outside_memory:
        ldr r0, =0x30000000
        str r0, [r0]
        b .
