/* The I2C listening mode's set-up: pins, line and LED timer as the parallel mode has them, the
 * expander's address and layout from the EEPROM, then the listening loop (i2c_listen.S). */
#include "i2c_mode.h"

#include "capture.h"

#include <avr/eeprom.h>
#include <avr/io.h>
#include <util/delay.h>

/* The loop that never returns: a fixed address (0: found from the traffic) and a layout
 * (I2C_LAYOUT_ANY: found from the traffic). */
void I2cListen(uint8_t address, uint8_t layout) __attribute__((noreturn));

static uint8_t IsExpanderAddress(uint8_t address) {
    return (address >= 0x20 && address <= 0x27) || (address >= 0x38 && address <= 0x3F);
}

uint8_t I2cModeStrapped(void) {
    DDRB &= (uint8_t)~_BV(PB1);
    PORTB |= _BV(PB1);
    _delay_us(20); /* the pull-up charges the pin before it is read */
    return bit_is_clear(PINB, PB1);
}

void RunI2cMode(void) {
    DDRB = _BV(PB5);             /* LED out; the rest of port B in */
    PORTB = _BV(PB0) | _BV(PB1); /* pull-ups on the straps */
    TWCR = 0;                    /* the TWI stays off: SDA and SCL are plain inputs */
    DDRC = 0;                    /* no pull-ups: the bus has its own, and is never driven */
    PORTC = 0;
    DDRD = 0;
    PORTD = 0;
    SetUpLineAndLed();

    const uint8_t address = eeprom_read_byte((const uint8_t*)0);
    const uint8_t layout = eeprom_read_byte((const uint8_t*)1);
    I2cListen(IsExpanderAddress(address) ? address : 0, layout < I2C_LAYOUT_ANY ? layout : I2C_LAYOUT_ANY);
}
