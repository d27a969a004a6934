@ Exception entry and return, nesting by priority and PRIMASK. PARAMS: scenario
@ (0 registers, 1 nesting, 2 masking, 3 inside an IT block, 4 waiting with YIELD),
@ SysTick's priority byte,
@ IRQ 0's priority byte.
        .include "common.inc"

        .equ HANDLER_INFO, RESULTS + 0x40 @ SysTick's IPSR, LR and SP; IRQ 0's LR

        .thumb_func
        .global reset
reset:
        ldr r0, =PARAMS
        ldr r1, [r0, #4]
        ldr r2, =SCB_SHPR3_SYSTICK
        strb r1, [r2]
        ldr r1, [r0, #8]
        ldr r2, =NVIC_IPR0
        strb r1, [r2]
        ldr r2, =NVIC_ISER0
        movs r1, #1
        str r1, [r2]
        ldr r0, [r0]
        cmp r0, #1
        beq nesting
        cmp r0, #2
        beq masking
        cmp r0, #3
        beq if_then
        cmp r0, #4
        beq yielding

@ The tick interrupts a loop whose registers must come back as they were.
registers:
        ldr r4, =SYST_CSR
        ldr r5, =999
        str r5, [r4, #4]
        movs r5, #0
        str r5, [r4, #8]
        movs r5, #7
        str r5, [r4]
        ldr r0, =0x11111111
        ldr r1, =0x22222222
        ldr r2, =0x33333333
        ldr r3, =0x44444444
        ldr r5, =0x55555555
        mov r12, r5
        ldr r5, =0x66666667
        mov lr, r5
        ldr r7, =LOG
1:      ldr r5, [r7]
        cmp r5, #0
        beq 1b
        movs r5, #0
        str r5, [r4]
        ldr r7, =RESULTS
        stm r7!, {r0, r1, r2, r3}
        mov r5, r12
        mov r6, sp
        stm r7!, {r5, r6}
        mov r5, lr
        str r5, [r7]
        b .

@ SysTick pended by hand; its handler pends IRQ 0.
nesting:
        ldr r0, =SCB_ICSR
        movs r1, #1
        lsls r1, #26
        str r1, [r0]
        b .

@ A tick pended while masked waits for the unmasking.
masking:
        cpsid i
        ldr r0, =SCB_ICSR
        movs r1, #1
        lsls r1, #26
        str r1, [r0]
        nop
        nop
        ldr r7, =LOG
        ldr r5, [r7]
        ldr r6, =RESULTS
        str r5, [r6]
        cpsie i
        nop
        ldr r5, [r7]
        str r5, [r6, #4]
        b .

@ The tick is unmasked half-way through an IT block, whose condition must neither leak
@ into the handler nor be lost for the rest of the block.
if_then:
        cpsid i
        ldr r0, =SCB_ICSR
        movs r1, #1
        lsls r1, #26
        str r1, [r0]
        movs r0, #0
        movs r5, #0
        movs r6, #0
        cmp r0, #0
        itte eq
        msreq primask, r0
        msreq basepri, r0
        movne r5, #1
        adds r6, #1
        ldr r7, =RESULTS
        stm r7, {r5, r6}
        b .

@ Three ticks of a millisecond waited for with the spin-wait hint.
yielding:
        ldr r4, =SYST_CSR
        ldr r5, =71999
        str r5, [r4, #4]
        movs r5, #0
        str r5, [r4, #8]
        movs r5, #7
        str r5, [r4]
        ldr r7, =LOG
1:      yield
        ldr r5, [r7]
        cmp r5, #3
        blo 1b
2:      yield
        b 2b

        .thumb_func
        .global systick_handler
systick_handler:
        mrs r0, ipsr
        mov r1, lr
        mov r2, sp
        ldr r3, =HANDLER_INFO
        stm r3, {r0, r1, r2}
        push {r4, lr}
        bl log_append
        ldr r4, =PARAMS
        ldr r4, [r4]
        cmp r4, #1
        bne 2f
        ldr r0, =NVIC_ISPR0
        movs r1, #1
        str r1, [r0]
        ldr r0, =0x115
        bl log_append
2:      movs r0, #0
        movs r1, #0
        movs r2, #0
        movs r3, #0
        mov r12, r0
        pop {r4, pc}

        .thumb_func
        .global irq0_handler
irq0_handler:
        ldr r3, =HANDLER_INFO
        str lr, [r3, #12]
        push {lr}
        mrs r0, ipsr
        bl log_append
        pop {pc}
