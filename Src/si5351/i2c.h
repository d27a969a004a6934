#ifndef I2C_H_
#define I2C_H_

#include <stdint.h>

// Software I2C master on PB8 (SDA) and PB9 (SCL), open drain with the board's pull-ups.
void i2c_init(void);
void i2c_start(void);
void i2c_stop(void);
void i2c_write(uint8_t data);
uint8_t i2c_read_nack(void);

// One line change: waits until SysTick has counted `hold` core cycles down from `mark`,
// stores `word` to GPIOB's set/reset register, and returns the counter's value right after.
uint32_t i2c_change(uint32_t mark, uint32_t hold, uint32_t word);

// The same for the Cortex-M3 with its poll's first reading at the hold's end (the chip's
// platform layer, i2c_change_thumb2.s).
extern "C" uint32_t i2c_change_thumb2(uint32_t mark, uint32_t hold, uint32_t word);

void sda0(void);
void sda1(void);
void scl0(void);
void scl1(void);

#endif
