; The falling edge of E: one bus cycle sampled, encoded as control byte and data byte, and put into
; the ring, while the interface width is followed exactly as the receiver follows it.
;
; The interrupt owns registers that the C code is compiled never to touch (-ffixed-rN), so the
; ports are read by the first two instructions and the main loop can read the ring's head and
; write its tail with single movw instructions, without ever disabling interrupts:
;   r2  PIND at the edge         r3  PINC at the edge
;   r4  bus state (STATE_* bits) r5  a pending first nibble: its high nibble | control byte
;                                    (on the timed link: scratch)
;   r6  mask of D3-D0 (0x0F with 8-bit wiring, 0 with 4-bit wiring)
;   r7  SREG while the interrupt runs
;   r8:r9   ring head, where the next byte goes
;   r10:r11 ring tail, the next byte for the line (written only by the main loop)
;   r12:r13 the timed link's Timer 1 reading

#define __SFR_OFFSET 0
#include <avr/io.h>
#include "capture.h"

    .section .text
    .global INT0_vect
INT0_vect:
    in   r2, PIND
    in   r3, PINC
    in   r7, SREG
    sbrs r4, STATE_CAPTURING
    rjmp .Lleave
    sbrc r4, STATE_TIMED    ; the default link's path pays two cycles for this test
    rjmp .Ltimed
    push r24
    push r25
    push r30
    push r31

    ; control byte: bit 0 R/W (PC4), bit 1 RS (PC5)
    mov  r24, r3
    swap r24
    andi r24, 0x03
    ; data byte: D7-D4 from PD7-PD4, D3-D0 from PC3-PC0
    mov  r25, r3
    and  r25, r6
    mov  r30, r2
    andi r30, 0xF0
    or   r25, r30

    ; Free bytes in the ring: tail - head - 1, modulo its size.
    movw r30, r10
    sub  r30, r8
    sbc  r31, r9
    sbiw r30, 1
    brpl 1f
    subi r30, lo8(-RING_SIZE)
    sbci r31, hi8(-RING_SIZE)
1:  sbiw r30, 2
    brcs .Loverflow
    sbrc r4, STATE_EIGHT_BIT
    rjmp 2f
    sbrc r4, STATE_PENDING
    rjmp 2f
    ; A 4-bit transfer enters whole or not at all: room for its second cycle too.
    sbiw r30, 2
    brcs .Loverflow

2:  ; Follow the width. r30 := this cycle's high nibble | control byte.
    mov  r30, r25
    andi r30, 0xF0
    or   r30, r24
    sbrc r4, STATE_EIGHT_BIT
    rjmp 4f
    sbrc r4, STATE_PENDING
    rjmp 3f
    mov  r5, r30
    set
    bld  r4, STATE_PENDING
    rjmp 5f
3:  clt
    bld  r4, STATE_PENDING
    mov  r30, r5            ; a transfer takes RS, R/W and its high nibble from its first cycle
4:  bst  r30, 4             ; DL
    andi r30, 0xE3
    cpi  r30, 0x20          ; a written function set: the width changes from the next frame on
    brne 5f
    bld  r4, STATE_EIGHT_BIT

5:  ; Store the two bytes and publish the new head in one instruction.
    movw r30, r8
    st   Z+, r24
    st   Z+, r25
    cpi  r30, lo8(g_ring + RING_SIZE)
    ldi  r24, hi8(g_ring + RING_SIZE)
    cpc  r31, r24
    brne 6f
    ldi  r30, lo8(g_ring)
    ldi  r31, hi8(g_ring)
6:  movw r8, r30

.Lrestore:
    pop  r31
    pop  r30
    pop  r25
    pop  r24
.Lleave:
    out  SREG, r7
    reti

.Loverflow:
    ; Nothing of this cycle enters, so the stream ends on a whole frame; the line drains it and
    ; goes quiet until the next start byte.
    clt
    bld  r4, STATE_CAPTURING
    set
    bld  r4, STATE_OVERFLOW
    rjmp .Lrestore

.Ltimed:
    ; The timed link: each cycle enters as four bytes, PIND, PINC and Timer 1 (4 us ticks)
    ; little-endian; the main loop makes the records from them and follows the width, so this
    ; path stays short enough for a 4-bit host's nibbles 5.5 us apart: r5 (unused by this link)
    ; and r12-r13 are the interrupt's own, so only Z is saved. Every clock here also delays the
    ; line's next byte, which the main loop cannot hand over meanwhile.
    push r30
    push r31
    lds  r12, TCNT1L
    lds  r13, TCNT1H
    lds  r5, g_dropping
    tst  r5
    brne .Ldrop

    ; Stored in the free entry at the head; published only if the ring then still has one free,
    ; so that a full ring is never taken for an empty one.
    movw r30, r8
    st   Z+, r2
    st   Z+, r3
    st   Z+, r12
    st   Z+, r13
    cpi  r30, lo8(g_ring + TIMED_RING_SIZE)
    brne 6f
    cpi  r31, hi8(g_ring + TIMED_RING_SIZE)
    brne 6f
    ldi  r30, lo8(g_ring)
    ldi  r31, hi8(g_ring)
6:  cp   r30, r10
    cpc  r31, r11
    breq .Ltimedoverflow
    movw r8, r30
    rjmp .Ltimedrestore

.Ltimedoverflow:
    ; Full: cycles are dropped and counted, with the times of the first and the last, until the
    ; main loop has sent everything before them and reported the loss; then the stream goes on.
    ldi  r30, 1
    sts  g_dropping, r30
    sts  g_lostFirst, r12
    sts  g_lostFirst + 1, r13
.Ldrop:
    lds  r30, g_lost
    lds  r31, g_lost + 1
    adiw r30, 1
    sts  g_lost, r30
    sts  g_lost + 1, r31
    sts  g_lostLast, r12
    sts  g_lostLast + 1, r13
.Ltimedrestore:
    pop  r31
    pop  r30
    out  SREG, r7
    reti

; void ResetCapture(uint8_t* ring, uint8_t lowMask, uint8_t state): an empty ring and the given
; state. Called with interrupts disabled; at power-up the registers hold anything.
    .global ResetCapture
ResetCapture:
    movw r8, r24
    movw r10, r24
    mov  r6, r22
    clr  r5
    mov  r4, r20
    ldi  r24, (1 << INTF0)
    out  EIFR, r24          ; an edge from before the start is not reported
    ret
