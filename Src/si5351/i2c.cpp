#include "i2c.h"

#include "stm32f10x.h"
#include "bsp/bsp.h"

static const uint16_t I2C_SDA = GPIO_Pin_8;
static const uint16_t I2C_SCL = GPIO_Pin_9;

// Each line change is held this long: slower than standard-mode timing needs, so the
// device never has to stretch the clock.
static const uint32_t I2C_HOLD_US = 2;

static void _delayUs(uint32_t us) { BSP_DelayUs(us); }

// Each change is one store to the port's set or reset register, its hold counted from
// right after it.
void sda0(void)
{
    GPIOB->BRR = I2C_SDA;
    _delayUs(I2C_HOLD_US);
}

void sda1(void)
{
    GPIOB->BSRR = I2C_SDA;
    _delayUs(I2C_HOLD_US);
}

void scl0(void)
{
    GPIOB->BRR = I2C_SCL;
    _delayUs(I2C_HOLD_US);
}

void scl1(void)
{
    GPIOB->BSRR = I2C_SCL;
    _delayUs(I2C_HOLD_US);
}

static void _configOpenDrain(uint16_t pin)
{
    GPIO_InitTypeDef init;
    init.GPIO_Pin = pin;
    init.GPIO_Speed = GPIO_Speed_50MHz;
    init.GPIO_Mode = GPIO_Mode_Out_OD;
    GPIO_Init(GPIOB, &init);
}

void i2c_init(void)
{
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
    _configOpenDrain(I2C_SCL);
    _configOpenDrain(I2C_SDA);
    // A stop condition frees a device left mid-transfer by a reset.
    sda0();
    scl1();
    sda1();
}

// The bus's line changes in a transaction, each held I2C_HOLD_US: a change waits out the
// previous one's hold, counted from the SysTick reading right after that change, so an
// interrupt between a change and its reading only lengthens a hold, never shortens it.
// Inlined everywhere: a change is its wait, its store and its reading.
#define INLINE static inline __attribute__((always_inline))

typedef struct
{
    uint32_t mark; // SysTick's count right after the last change
    uint32_t hold; // in core cycles
    uint32_t period;
} BUS_TIMING;

// Each operation starts once the last one's final hold is over, with a change right away.
INLINE BUS_TIMING _begin(reg32_t* reg, uint16_t pin)
{
    BUS_TIMING t;
    t.hold = SystemCoreClock / 1000000 * I2C_HOLD_US;
    t.period = (SysTick->LOAD & SysTick_LOAD_RELOAD) + 1;
    *reg = pin;
    t.mark = SysTick->VAL;
    return t;
}

// The counter counts down and reloads. A hold that ends after the reload is waited for
// here; the loop below would take the reload for the hold's end.
static void _waitAcrossReload(uint32_t mark, uint32_t hold, uint32_t period)
{
    for (;;)
    {
        const uint32_t now = SysTick->VAL;
        const uint32_t elapsed = now <= mark ? mark - now : mark + period - now;
        if (elapsed >= hold)
            return;
    }
}

// From a mark at or above the hold the counter reaches mark - hold before it reloads;
// a reload before that (a long interrupt) has passed the hold as well.
INLINE void _waitHold(const BUS_TIMING* t)
{
    if (__builtin_expect(t->mark < t->hold, 0))
        _waitAcrossReload(t->mark, t->hold, t->period);
    else
        while ((uint32_t)(t->mark - SysTick->VAL) < t->hold)
        {
        }
}

INLINE void _change(BUS_TIMING* t, reg32_t* reg, uint16_t pin)
{
    _waitHold(t);
    *reg = pin;
    t->mark = SysTick->VAL;
}

INLINE void _sda(BUS_TIMING* t, int level) { _change(t, level ? &GPIOB->BSRR : &GPIOB->BRR, I2C_SDA); }
INLINE void _scl(BUS_TIMING* t, int level) { _change(t, level ? &GPIOB->BSRR : &GPIOB->BRR, I2C_SCL); }

void i2c_start(void)
{
    BUS_TIMING t = _begin(&GPIOB->BSRR, I2C_SDA);
    _scl(&t, 1);
    _sda(&t, 0);
    _scl(&t, 0);
    _waitHold(&t);
}

void i2c_stop(void)
{
    BUS_TIMING t = _begin(&GPIOB->BRR, I2C_SDA);
    _scl(&t, 1);
    _sda(&t, 1);
    _waitHold(&t);
}

void i2c_write(uint8_t data)
{
    BUS_TIMING t = _begin(&GPIOB->BRR, I2C_SCL);
    for (int bit = 7; bit >= 0; bit--)
    {
        if (bit != 7)
            _scl(&t, 0);
        _sda(&t, data & (1u << bit));
        _scl(&t, 1);
    }
    // Acknowledge clock with SDA released; the device's answer is not examined.
    _scl(&t, 0);
    _sda(&t, 1);
    _scl(&t, 1);
    _scl(&t, 0);
    _waitHold(&t);
}

uint8_t i2c_read_nack(void)
{
    BUS_TIMING t = _begin(&GPIOB->BSRR, I2C_SCL);
    uint8_t byte = 0;
    for (int bit = 7; bit >= 0; bit--)
    {
        if (bit != 7)
            _scl(&t, 1);
        // Read at the end of the clock's high hold, as the device's data has settled.
        _waitHold(&t);
        const bool level = (GPIOB->IDR & I2C_SDA) != 0;
        _scl(&t, 0);
        if (level)
            byte |= (uint8_t)(1u << bit);
    }
    _sda(&t, 1);
    _scl(&t, 1);
    _scl(&t, 0);
    _waitHold(&t);
    return byte;
}
