#include "i2c.h"

#include "stm32f10x.h"
#include "qorax_cpu.h"

static const uint16_t I2C_SDA = GPIO_Pin_8;
static const uint16_t I2C_SCL = GPIO_Pin_9;

// Each line change is held this long: slower than standard-mode timing needs, so the
// device never has to stretch the clock.
static const uint32_t I2C_HOLD_US = 2;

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
// Every change is a store to the port's set/reset register (a pin's bit in the low half
// sets it, in the high half resets it), one line change a call of the platform's form of
// i2c_change; what the next change needs is worked out during the hold.
#define INLINE static inline __attribute__((always_inline))

static const uint32_t SDA_HIGH = I2C_SDA, SDA_LOW = (uint32_t)I2C_SDA << 16;
static const uint32_t SCL_HIGH = I2C_SCL, SCL_LOW = (uint32_t)I2C_SCL << 16;

typedef struct
{
    uint32_t mark; // SysTick's count right after the last change
    uint32_t hold; // in core cycles
} BUS_TIMING;

// SysTick's count right after the bus's last change. An operation's first change waits
// out that change's hold, so the caller's work between two operations runs during it.
// The counter may have reloaded any number of times since: a hold long over may then seem
// not to be and is waited for again, which only ever lengthens it.
static uint32_t lastMark;

INLINE BUS_TIMING _begin(void)
{
    BUS_TIMING t;
    t.hold = SystemCoreClock / 1000000 * I2C_HOLD_US;
    t.mark = lastMark;
    return t;
}

INLINE void _finish(const BUS_TIMING* t) { lastMark = t->mark; }

// The counter counts down and reloads. A hold that ends after the reload is waited for
// here; the loop below would take the reload for the hold's end.
static void _waitAcrossReload(uint32_t mark, uint32_t hold)
{
    const uint32_t period = (SysTick->LOAD & SysTick_LOAD_RELOAD) + 1;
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
INLINE void _waitHold(uint32_t mark, uint32_t hold)
{
    if (__builtin_expect(mark < hold, 0))
        _waitAcrossReload(mark, hold);
    else
        while ((uint32_t)(mark - SysTick->VAL) < hold)
        {
        }
}

uint32_t i2c_change(uint32_t mark, uint32_t hold, uint32_t word)
{
    _waitHold(mark, hold);
    GPIOB->BSRR = word;
    return SysTick->VAL;
}

INLINE void _change(BUS_TIMING* t, uint32_t word) { t->mark = QORAX_I2C_CHANGE(t->mark, t->hold, word); }

INLINE void _end(const BUS_TIMING* t) { _waitHold(t->mark, t->hold); }

INLINE uint32_t _sdaWord(uint32_t level) { return level ? SDA_HIGH : SDA_LOW; }

// One change on its own, after the last change's hold and held itself before returning.
static void _lineChange(uint32_t word)
{
    BUS_TIMING t = _begin();
    _change(&t, word);
    _end(&t);
    _finish(&t);
}

void sda0(void) { _lineChange(SDA_LOW); }
void sda1(void) { _lineChange(SDA_HIGH); }
void scl0(void) { _lineChange(SCL_LOW); }
void scl1(void) { _lineChange(SCL_HIGH); }

void i2c_start(void)
{
    BUS_TIMING t = _begin();
    _change(&t, SDA_HIGH);
    _change(&t, SCL_HIGH);
    _change(&t, SDA_LOW);
    _change(&t, SCL_LOW);
    _finish(&t);
}

void i2c_stop(void)
{
    BUS_TIMING t = _begin();
    _change(&t, SDA_LOW);
    _change(&t, SCL_HIGH);
    _change(&t, SDA_HIGH);
    _finish(&t);
}

void i2c_write(uint8_t data)
{
    BUS_TIMING t = _begin();
    _change(&t, SCL_LOW);
    for (int bit = 7; bit >= 0; bit--)
    {
        if (bit != 7)
            _change(&t, SCL_LOW);
        _change(&t, _sdaWord(data & (1u << bit)));
        _change(&t, SCL_HIGH);
    }
    // Acknowledge clock with SDA released; the device's answer is not examined.
    _change(&t, SCL_LOW);
    _change(&t, SDA_HIGH);
    _change(&t, SCL_HIGH);
    _change(&t, SCL_LOW);
    _finish(&t);
}

uint8_t i2c_read_nack(void)
{
    BUS_TIMING t = _begin();
    _change(&t, SCL_HIGH);
    uint8_t byte = 0;
    for (int bit = 7; bit >= 0; bit--)
    {
        if (bit != 7)
            _change(&t, SCL_HIGH);
        // Read at the end of the clock's high hold, as the device's data has settled.
        _end(&t);
        const bool level = (GPIOB->IDR & I2C_SDA) != 0;
        _change(&t, SCL_LOW);
        if (level)
            byte |= (uint8_t)(1u << bit);
    }
    _change(&t, SDA_HIGH);
    _change(&t, SCL_HIGH);
    _change(&t, SCL_LOW);
    _finish(&t);
    return byte;
}
