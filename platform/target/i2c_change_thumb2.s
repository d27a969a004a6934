@ i2c_change (Src/si5351/i2c.cpp) scheduled for the Cortex-M3: the same wait, store and
@ reading, with the poll's first reading put at the hold's end. A poll's turn is about
@ 10 cycles and where its readings fall against the end of a 144-cycle hold is fixed by
@ the code before it, so up to a turn a change was lost. Here one reading tells what is
@ left of the hold, a spin of 4-cycle turns takes that less the lead to the poll, and the
@ poll's first reading comes within a spin's turn after the end. The spin only times the
@ first reading: the store still waits for a reading past the hold, so a slower core or an
@ interrupt only lengthens the hold. From the poll's last reading to the store nothing
@ else runs; the stack's and the return's cycles are in the next hold.
@ uint32_t i2c_change_thumb2(uint32_t mark, uint32_t hold, uint32_t word)
        .syntax unified
        .cpu cortex-m3
        .thumb

        .equ SYSTICK_LOAD, 0xE000E014
        .equ GPIOB_BSRR, 0x40010C10
        .equ VAL, 4                     @ SysTick's current value, from its LOAD register
        .equ SPIN_LEAD, 12              @ cycles from the first reading to the poll's, spin aside

        .text
        .global i2c_change_thumb2
        .type   i2c_change_thumb2, %function
        .balign 8
i2c_change_thumb2:
        push    {r4, lr}
        movw    r3, #:lower16:SYSTICK_LOAD
        movt    r3, #:upper16:SYSTICK_LOAD
        movw    r12, #:lower16:GPIOB_BSRR
        movt    r12, #:upper16:GPIOB_BSRR
        cmp     r0, r1
        bcc     .Lacross                @ the hold ends after the counter's reload
        ldr     r4, [r3, #VAL]
        subs    r4, r0, r4              @ elapsed
        cmp     r4, r1
        bcs     .Lchange                @ over already (an interrupt)
        subs    r4, r1, r4              @ what is left of the hold
        subs    r4, #(SPIN_LEAD - 3)    @ ... less the lead, rounded up to a turn
        bls     .Lpoll
        lsrs    r4, r4, #2
        beq     .Lpoll
        .balign 8
.Lspin:
        subs    r4, #1
        bne     .Lspin
        .balign 8
.Lpoll:
        ldr     r4, [r3, #VAL]
        subs    r4, r0, r4
        cmp     r4, r1
        bcc     .Lpoll
.Lchange:
        str     r2, [r12]
        ldr     r0, [r3, #VAL]
        b       .Lreturn
.Lreturn:
        pop     {r4, pc}

@ Until the reload the elapsed time is mark - now, after it mark + LOAD + 1 - now.
.Lacross:
        ldr     r4, [r3, #VAL]
        subs    r4, r0, r4
        bcs     1f
        ldr     lr, [r3]
        adds    r4, r4, lr
        adds    r4, #1
1:      cmp     r4, r1
        bcc     .Lacross
        b       .Lchange
        .size   i2c_change_thumb2, . - i2c_change_thumb2
