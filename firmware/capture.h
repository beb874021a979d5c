/* Pin map and the registers the bus interrupt keeps for itself; shared by capture.c and bus_edge.S.
 *
 * Pins (Arduino Uno/Nano names):
 *   D2  (PD2, INT0)  E
 *   D4-D7 (PD4-PD7)  LCD D4-D7
 *   A0-A3 (PC0-PC3)  LCD D0-D3 (8-bit wiring only)
 *   A4  (PC4)        R/W
 *   A5  (PC5)        RS
 *   D8  (PB0)        wiring strap: open = 8-bit wiring, to GND = 4-bit wiring (D3-D0 reported as 0)
 *   D13 (PB5)        LED
 * With R/W on PC4 and RS on PC5, PINC shifted right by four is the frame's control byte, and a
 * whole bus cycle is read with two port reads (PIND, PINC).
 */
#ifndef TESSARY_FIRMWARE_CAPTURE_H
#define TESSARY_FIRMWARE_CAPTURE_H

/* Bits of the bus state register (r4). */
#define STATE_CAPTURING 0 /* started by 0xF5 and not overflowed: bus cycles are reported */
#define STATE_EIGHT_BIT 1 /* the controller's interface width as the receiver follows it */
#define STATE_PENDING 2   /* 4-bit interface: the first nibble cycle of a transfer has been seen */
#define STATE_OVERFLOW 3  /* the ring was full: reporting stopped until the next 0xF5 */
#define STATE_TIMED 4     /* the timed link: four ring bytes a cycle, the last two its time */

/* Bytes between the bus and the line: most of the 2 KiB of RAM, leaving room for the stack. */
#define RING_SIZE 1792
/* The timed link's ring, four bytes a cycle: the rest of RING_SIZE holds its frames (512 bytes). */
#define TIMED_RING_SIZE 1280

/* The timed link's frames (docs/timed-link.md), built by capture.c and timed_records.S. Timer 1
 * runs at 16 MHz / 64: a tick is 4 us, the times' resolution; 16 bits wrap after 262 ms. */
#define TICK_US 4
#define FRAME_MAX 254 /* bytes of a decoded frame, its CRC included */
#define RECORDS_PER_FRAME 32

/* The line at 115,200 baud 8N1 and Timer 1's LED tick, as both modes start (capture.c). */
#ifndef __ASSEMBLER__
void SetUpLineAndLed(void);
#endif

#define START_BYTE 0xF5
#define ACKNOWLEDGE_BYTE 0x5F

#endif
