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

void i2c_write(uint8_t data)
{
    for (int bit = 7; bit >= 0; bit--)
    {
        scl0();
        if (data & (1u << bit))
            sda1();
        else
            sda0();
        scl1();
    }
    // Acknowledge clock with SDA released; the device's answer is not examined.
    scl0();
    sda1();
    scl1();
    scl0();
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
