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

/* 16 MHz / (8 * (16 + 1)) = 117,647 baud with U2X, as in the parallel mode. */
#define UART_DIVISOR 16
/* Timer 1 at 16 MHz / 1024 matching every 1953 counts: an LED tick of 125 ms. */
#define LED_TICK_COUNTS 1952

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

    UCSR0A = _BV(U2X0); /* before the divisor: the simulator takes the rate when UBRR is written */
    UBRR0 = UART_DIVISOR;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);

    OCR1A = LED_TICK_COUNTS;
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);

    const uint8_t address = eeprom_read_byte((const uint8_t*)0);
    const uint8_t layout = eeprom_read_byte((const uint8_t*)1);
    I2cListen(IsExpanderAddress(address) ? address : 0, layout < I2C_LAYOUT_ANY ? layout : I2C_LAYOUT_ANY);
}
