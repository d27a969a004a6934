#ifndef I2C_H_
#define I2C_H_

#include <stdint.h>

// Software I2C master on PB8 (SDA) and PB9 (SCL), open drain with the board's pull-ups.
void i2c_init(void);
void i2c_start(void);
void i2c_stop(void);
void i2c_write(uint8_t data);
uint8_t i2c_read_nack(void);

void sda0(void);
void sda1(void);
void scl0(void);
void scl1(void);

#endif
