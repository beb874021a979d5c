/* Capture device firmware for an ATmega328P at 16 MHz (Arduino Uno or Nano).
 *
 * Every falling edge of E is sampled by the INT0 interrupt (bus_edge.S) into a ring; this main
 * loop sends the ring to the line at 115200 8N1, answers each start byte 0xF5 with 0x5F and shows
 * the state on the LED. It never disables interrupts except for the few cycles of a start, so the
 * interrupt samples the bus as soon after the edge as the chip allows.
 */
#include "capture.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>

/* The ring the interrupt fills; referenced by bus_edge.S. */
uint8_t g_ring[RING_SIZE];

void ResetCapture(uint8_t* ring, uint8_t lowMask, uint8_t state);

/* 16 MHz / (8 * (16 + 1)) = 117,647 baud with U2X: 2.1 % above 115,200. */
#define UART_DIVISOR 16
/* Timer 1 at 16 MHz / 1024 matching every 1953 counts: an LED tick of 125 ms. */
#define LED_TICK_COUNTS 1952

static uint8_t* RingHead(void) {
    uint8_t* head;
    __asm__ volatile("movw %0, r8" : "=w"(head));
    return head;
}

static uint8_t* RingTail(void) {
    uint8_t* tail;
    __asm__ volatile("movw %0, r10" : "=w"(tail));
    return tail;
}

static void PublishTail(uint8_t* tail) {
    __asm__ volatile("movw r10, %0" : : "w"(tail));
}

static uint8_t BusState(void) {
    uint8_t state;
    __asm__ volatile("mov %0, r4" : "=r"(state));
    return state;
}

static void SetUp(void) {
    ResetCapture(g_ring, 0, 0); /* an empty ring, not capturing until the first start byte */
    DDRB = _BV(PB5);            /* LED out; the rest of port B in */
    PORTB = _BV(PB0);           /* pull-up on the wiring strap */
    DDRC = 0;                   /* bus lines in, no pull-ups: the host drives them */
    PORTC = 0;
    DDRD = 0;
    PORTD = 0;

    UCSR0A = _BV(U2X0); /* before the divisor: the simulator takes the rate when UBRR is written */
    UBRR0 = UART_DIVISOR;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);

    OCR1A = LED_TICK_COUNTS;
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);

    EICRA = _BV(ISC01); /* INT0 on the falling edge */
    EIMSK = _BV(INT0);
}

static void SendByte(uint8_t byte) {
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = byte;
}

/* A start byte: whatever was buffered goes, the width starts at 8 bits, and 0x5F answers before
 * the first frame. The wiring strap is read afresh each time. */
static void Start(void) {
    const uint8_t lowMask = bit_is_set(PINB, PB0) ? 0x0F : 0x00;
    cli();
    ResetCapture(g_ring, lowMask, _BV(STATE_CAPTURING) | _BV(STATE_EIGHT_BIT));
    sei();
    PORTB |= _BV(PB5);
    SendByte(ACKNOWLEDGE_BYTE);
}

static void TakeStartByte(void) {
    if (bit_is_set(UCSR0A, RXC0) && UDR0 == START_BYTE) {
        Start();
    }
}

static void SendBufferedByte(void) {
    if (bit_is_clear(UCSR0A, UDRE0)) {
        return;
    }
    uint8_t* tail = RingTail();
    if (tail == RingHead()) {
        return;
    }
    UDR0 = *tail;
    if (++tail == g_ring + RING_SIZE) {
        tail = g_ring;
    }
    PublishTail(tail);
}

/* LED: slow blink while waiting for a start byte, steady on while capturing, fast blink after an
 * overflow (reporting stopped) until the next start byte. */
static void ShowState(void) {
    static uint8_t ticks;
    if (bit_is_clear(TIFR1, OCF1A)) {
        return;
    }
    TIFR1 = _BV(OCF1A);
    ++ticks;
    const uint8_t state = BusState();
    if (state & _BV(STATE_OVERFLOW)) {
        PINB = _BV(PB5); /* writing a one to PINx toggles the pin */
    } else if (state & _BV(STATE_CAPTURING)) {
        PORTB |= _BV(PB5);
    } else if ((ticks & 3) == 0) {
        PINB = _BV(PB5);
    }
}

int main(void) {
    SetUp();
    sei();
    for (;;) {
        TakeStartByte();
        SendBufferedByte();
        ShowState();
    }
}
