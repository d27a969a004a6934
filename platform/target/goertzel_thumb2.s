@ GOERTZEL_Exact (Src/dsp/goertzel_exact.cpp) hand-scheduled for the Cortex-M3: each
@ operation rounded as there, so the same bits (only a zero's exponent, which no result
@ shows, may differ). What differs is the schedule:
@ - a value is (m, E): m the signed 24-bit mantissa (2^24 only as a rounding's carry), E its
@   exponent plus BIAS, so a value under the normal range is the one shift E >> 11 == 0
@   and a zero (E far below, negative) is not;
@ - the rare cases (a sum of 0 or -1 to round, the smaller exponent first in an addition,
@   a sample of 0 or -1, a value under the normal range) are branches not taken, their
@   code after the loop;
@ - a product's sticky bit: its high word doubled with the low word's presence as the
@   carry (CMP #1, ADCS), no IT block; a zero product needs no case of its own;
@ - rounding to nearest-even takes the bit above the round bit into the carry (LSLS #26)
@   and adds it with 0x1F in one ADC;
@ - a subtraction aligns the subtrahend as it is: floor-and-jam of -x is minus that of x.
@ Registers in the loop: r0/r1 and r2/r3 the two states (m, E) taking turns as the newer,
@ r4-r7 temporaries, r8 the coefficient's mantissa << 7, r9 its exponent + 26, r10 the
@ next word, r11 the next window entry, r12 the end of the words.
        .syntax unified
        .cpu cortex-m3
        .thumb

        .equ BIAS, 2197                 @ GOERTZEL_EXPONENT_BIAS
        .equ ZERO_DROP, 4096            @ a zero's exponent goes down by this at each rounding
        .equ TABLE_USABLE, 0
        .equ TABLE_COEFF_MANTISSA, 4
        .equ TABLE_COEFF_EXPONENT, 8
        .equ TABLE_WINDOW, 16

@ x rounded from its top at bit 29 (shifted there by \lead - 2, \lead free after):
@ (x + 0x1F + bit 6) >> 6 into \to.
        .macro ROUND29 x, lead, to
        subs    \lead, #2
        lsls    \x, \lead
        lsls    \lead, \x, #26
        adc     \x, \x, #0x1F
        asrs    \to, \x, #6
        .endm

@ a + b, a's exponent not below b's: the sum's mantissa << 4 into \sum. \small is b's
@ mantissa, made << 4 here; \k the exponents' difference (>= 0), \t a temporary.
        .macro ALIGN small, k, t
        usat    \k, #5, \k
        lsls    \small, \small, #4
        asr     \t, \small, \k
        lsl     \k, \t, \k
        cmp     \k, \small
        it      ne
        orrne   \t, \t, #1
        .endm

@ One step: from the newer state N = (nm, ne) and the older O = (om, oe) the next one,
@ q0 = (c * N - O) + s * w, into O. `half` takes the sample's half of the word in r6.
        .macro STEP nm, ne, om, oe, half, id
        @ P = c * N into (r4, r5): the product's high word doubled, the low word's
        @ presence in its bit 0 (ADCS after CMP #1); a zero N gives a zero P, whose
        @ exponent lies below everything as a zero's must
        lsls    r4, \nm, #6
        smull   r5, r4, r4, r8
        cmp     r5, #1
        adcs    r4, r4
        eor     r5, r4, r4, asr #31
        clz     r5, r5
        subs    r6, r5, #2
        lsls    r4, r6
        lsls    r6, r4, #26
        adc     r4, r4, #0x1F
        asrs    r4, r4, #6
        subs    r5, \ne, r5
        add     r5, r9
        @ A = P - O into (om, oe)
        subs    r6, r5, \oe
        blt     .La1s\id
        ALIGN   \om, r6, r7
        rsb     \om, r7, r4, lsl #4
.La1r\id:                               @ the sum in om, the larger exponent in r5
        eors    r6, \om, \om, asr #31
        beq     .La1z\id
        clz     r6, r6
.La1n\id:
        subs    \oe, r5, r6
        adds    \oe, #4
        ROUND29 \om, r6, \om
        @ S = s * w into (r6, r5)
        ldr     r6, [r10], #4
        \half
        sub     r6, r6, #2048
        eors    r7, r6, r6, asr #31
        beq     .Lsz\id
        clz     r7, r7
.Lsn\id:
        ldrd    r4, r5, [r11], #8
        subs    r5, r5, r7
        subs    r7, #1
        lsls    r6, r7
        smull   r4, r6, r6, r4
        cmp     r4, #1
        adcs    r6, r6
        eor     r4, r6, r6, asr #31
        clz     r4, r4
        subs    r5, r5, r4
        ROUND29 r6, r4, r6
.Lsd\id:
        @ q0 = A + S into (om, oe)
        subs    r4, \oe, r5
        blt     .La2s\id
        ALIGN   r6, r4, r7
        add     r6, r7, \om, lsl #4
.La2r\id:                               @ the sum in r6, the larger exponent in oe
        eors    r4, r6, r6, asr #31
        beq     .La2z\id
        clz     r4, r4
.La2n\id:
        subs    \oe, \oe, r4
        adds    \oe, #4
        ROUND29 r6, r4, \om
        lsrs    r4, \oe, #11
        beq     .Lbelow
        .endm

@ The rare cases of STEP, each back into it.
        .macro STEP_RARE nm, ne, om, oe, id
.La1s\id:                               @ O's exponent above P's: a = -O, b = P
        negs    r6, r6
        ALIGN   r4, r6, r7
        sub     \om, r7, \om, lsl #4
        mov     r5, \oe
        b       .La1r\id
.La1z\id:                               @ the sum is 0 (or -1): lead 31, a zero goes down
        movs    r6, #31
        cmp     \om, #0
        bne     .La1n\id
        sub     r5, r5, #ZERO_DROP
        b       .La1n\id
.Lsz\id:                                @ the sample is 0 (or -1): lead 31
        movs    r7, #31
        cmp     r6, #0
        bne     .Lsn\id
        ldrd    r4, r5, [r11], #8       @ a zero product: lead 31 again, and down
        sub     r5, r5, #(30 + 31)
        sub     r5, r5, #ZERO_DROP
        b       .Lsd\id
.La2s\id:                               @ S's exponent above A's: a = S, b = A
        negs    r4, r4
        ALIGN   \om, r4, r7
        add     r6, r7, r6, lsl #4
        mov     \oe, r5
        b       .La2r\id
.La2z\id:
        movs    r4, #31
        cmp     r6, #0
        bne     .La2n\id
        sub     \oe, \oe, #ZERO_DROP
        b       .La2n\id
        .endm

        .macro HALF_I
        uxth    r6, r6
        .endm
        .macro HALF_Q
        lsrs    r6, r6, #16
        .endm

@ One channel over the words from r10 to r12 and the window from r11: the states into
@ r0/r1 (newer) and r2/r3 (older).
        .macro CHANNEL half, id
        movs    r0, #0
        movw    r1, #(ZERO_DROP - BIAS)
        negs    r1, r1
        movs    r2, #0
        mov     r3, r1
        .balign 8
.Lloop\id:
        STEP    r0, r1, r2, r3, \half, \id\()a
        STEP    r2, r3, r0, r1, \half, \id\()b
        cmp     r10, r12
        bne     .Lloop\id
        b       .Ldone\id
        STEP_RARE r0, r1, r2, r3, \id\()a
        STEP_RARE r2, r3, r0, r1, \id\()b
.Ldone\id:
        .endm

@ (m, E) as a float into [\dst, #\off]; uses r4, r5.
        .macro PACK m, e, dst, off
        and     r4, \m, #0x80000000
        cmp     \m, #0
        it      mi
        negmi   \m, \m
        sub     r5, \e, #(BIAS - 150)
        lsls    r5, r5, #23
        add     r5, r5, \m
        sub     r5, r5, #0x800000
        orrs    r5, r4
        cmp     \m, #0
        it      eq
        moveq   r5, #0
        str     r5, [\dst, #\off]
        .endm

@ int GOERTZEL_Thumb2(const volatile uint32_t* words, int count, const GOERTZEL_TABLE* table,
@                     float stateI[2], float stateQ[2])
        .text
        .thumb_func
        .global GOERTZEL_Thumb2
        .type GOERTZEL_Thumb2, %function
GOERTZEL_Thumb2:
        push    {r4-r11, lr}
        ldr     r4, [r2, #TABLE_USABLE]
        cmp     r4, #0
        beq     .Lrefuse
        push    {r0, r2, r3}            @ words, table, stateI; stateQ at [sp, #48]
        ldr     r8, [r2, #TABLE_COEFF_MANTISSA]
        ldr     r9, [r2, #TABLE_COEFF_EXPONENT]
        add     r9, r9, #26             @ the product doubled: one less
        add     r12, r0, r1, lsl #2
        mov     r10, r0
        add     r11, r2, #TABLE_WINDOW
        CHANNEL HALF_I, i
        ldr     r6, [sp, #8]
        PACK    r0, r1, r6, 0
        PACK    r2, r3, r6, 4
        ldr     r10, [sp, #0]
        ldr     r11, [sp, #4]
        add     r11, r11, #TABLE_WINDOW
        CHANNEL HALF_Q, q
        ldr     r6, [sp, #48]
        PACK    r0, r1, r6, 0
        PACK    r2, r3, r6, 4
        add     sp, #12
        movs    r0, #1
        pop     {r4-r11, pc}
.Lbelow:
        add     sp, #12
.Lrefuse:
        movs    r0, #0
        pop     {r4-r11, pc}
        .size GOERTZEL_Thumb2, . - GOERTZEL_Thumb2
