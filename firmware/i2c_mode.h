/* The I2C listening mode: the board follows the I2C bus of a PCF8574 LCD backpack on A4 (SDA) and
 * A5 (SCL), never driving either line, and reports each fall of the expander's E bit as a bus
 * cycle of a 4-bit parallel bus (docs/capture-device.md, "I2C backpack displays").
 *
 * Chosen by a strap: D9 (PB1) to GND at power-up or reset. Open, the board reads the parallel bus.
 * The expander's address and layout are found from the traffic, or fixed in the EEPROM:
 *   byte 0  the address, 0x20-0x27 or 0x38-0x3F (anything else: found from the traffic)
 *   byte 1  the layout: 0 standard, 1 d0-rs4, 2 d0-e4 (anything else: found from the traffic)
 */
#ifndef TESSARY_FIRMWARE_I2C_MODE_H
#define TESSARY_FIRMWARE_I2C_MODE_H

/* Bits of the listening loop's state register (r20). */
#define I2C_CAPTURING 0 /* started by 0xF5 and not overflowed: cycles are reported */
#define I2C_OVERFLOW 1  /* the ring was full: reporting stopped until the next 0xF5 */
#define I2C_SELECTED 2  /* this transaction writes to the expander */
#define I2C_ADDRESS 3   /* the next byte is an address byte */
#define I2C_CANDIDATE 4 /* no expander yet: this transaction writes to an expander address */
#define I2C_LOCKED 5    /* the expander's address and layout are known */
#define I2C_EIGHT_BIT 6 /* the controller's interface width as the receiver follows it */
#define I2C_PENDING 7   /* 4-bit interface: the first nibble cycle of a transfer has been seen */

/* Layouts, as the simulated board's --lcd i2c layouts name them. */
#define I2C_LAYOUT_STANDARD 0 /* P0 RS, P1 R/W, P2 E, P3 backlight, P4-P7 D4-D7 */
#define I2C_LAYOUT_D0_RS4 1   /* P0-P3 D4-D7, P4 RS, P5 R/W, P6 E, P7 backlight */
#define I2C_LAYOUT_D0_E4 2    /* P0-P3 D4-D7, P4 E, P5 R/W, P6 RS, P7 backlight */
#define I2C_LAYOUT_ANY 3

/* Bits of PINC: SDA on PC4 (A4), SCL on PC5 (A5). */
#define I2C_SDA 4
#define I2C_SCL 5

#ifndef __ASSEMBLER__
#include <stdint.h>

/* Whether the I2C strap is to GND; reads the pin with its pull-up. */
uint8_t I2cModeStrapped(void);
/* Sets the board up for the I2C mode and listens for good. */
void RunI2cMode(void) __attribute__((noreturn));
#endif

#endif
