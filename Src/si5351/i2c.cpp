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

void i2c_start(void)
{
    sda1();
    scl1();
    sda0();
    scl0();
}

void i2c_stop(void)
{
    sda0();
    scl1();
    sda1();
}

// The SysTick cycles since the reading mark: it counts down and reloads.
static inline uint32_t _cyclesSince(uint32_t mark, uint32_t period)
{
    const uint32_t now = SysTick->VAL;
    return now <= mark ? mark - now : mark + period - now;
}

// A byte's line changes are the retune's bulk: each waits out the previous one's hold,
// counted from the SysTick reading just after that change, so the hold ends at 2 us and
// not at 2 us plus a call's overhead. The reading follows the store, so a hold is never short.
static inline uint32_t _changeAfter(reg32_t* reg, uint16_t pin, uint32_t mark, uint32_t hold,
                                    uint32_t period)
{
    while (_cyclesSince(mark, period) < hold)
    {
    }
    *reg = pin;
    return SysTick->VAL;
}

void i2c_write(uint8_t data)
{
    const uint32_t period = (SysTick->LOAD & SysTick_LOAD_RELOAD) + 1;
    const uint32_t hold = SystemCoreClock / 1000000 * I2C_HOLD_US;
    reg32_t* const low = &GPIOB->BRR;
    reg32_t* const high = &GPIOB->BSRR;
    // The line change before this byte has been held already.
    *low = I2C_SCL;
    uint32_t mark = SysTick->VAL;
    for (int bit = 7; bit >= 0; bit--)
    {
        if (bit != 7)
            mark = _changeAfter(low, I2C_SCL, mark, hold, period);
        mark = _changeAfter((data & (1u << bit)) ? high : low, I2C_SDA, mark, hold, period);
        mark = _changeAfter(high, I2C_SCL, mark, hold, period);
    }
    // Acknowledge clock with SDA released; the device's answer is not examined.
    mark = _changeAfter(low, I2C_SCL, mark, hold, period);
    mark = _changeAfter(high, I2C_SDA, mark, hold, period);
    mark = _changeAfter(high, I2C_SCL, mark, hold, period);
    mark = _changeAfter(low, I2C_SCL, mark, hold, period);
    while (_cyclesSince(mark, period) < hold)
    {
    }
}

uint8_t i2c_read_nack(void)
{
    uint8_t byte = 0;
    for (int bit = 7; bit >= 0; bit--)
    {
        scl1();
        const bool level = (GPIOB->IDR & I2C_SDA) != 0;
        scl0();
        if (level)
            byte |= (uint8_t)(1u << bit);
    }
    sda1();
    scl1();
    scl0();
    return byte;
}
