; The I2C listening loop: SDA (PC4) and SCL (PC5) polled without interrupts, the line and the LED
; served at the bus's idle points, so that each bit is sampled within a few cycles of SCL's rise.
;
; A bit: wait for SCL high, sample both lines with one port read, then read the port again until
; anything changes. SCL falling ends the bit; SDA changing while SCL stays high is a start (SDA
; fell) or a stop (SDA rose). One read holds both lines, so a data change just after SCL falls is
; never taken for a start or a stop. Nine bits make a byte and its acknowledge bit. What the byte
; does is worked out after its eighth clock, taken after the ninth if it was acknowledged, and a
; cycle it makes enters the ring after the next clock: no SCL low phase has more than a few dozen
; instructions to run, so bytes at 400 kHz are followed with little pause between them.
;
; The loop owns every register (it never returns and no interrupt is enabled):
;   r2, r3  a filed cycle's control and data bytes     r7  a cycle on its way (PEND, READY, NEED4)
;   r8  the state bits an address byte sets if acknowledged
;   r9  E bits the traffic may show while no expander is known (from the layout asked for)
;   r10 LED ticks               r11 the candidate address     r12 the byte just received
;   r13 bit 0: the acknowledgement 0x5F is due               r14 a pending first nibble
;   r15 the expander's outputs  r16, r17 port samples        r18 bits shifted in
;   r19 bits left in this byte  r20 state (I2C_* bits)       r21 the expander's address
;   r22 its E bit               r23 its layout               r24, r25, r30, r31 scratch
;   X (r26:r27) ring head       Y (r28:r29) ring tail

#define __SFR_OFFSET 0
#include <avr/io.h>
#include "capture.h"
#include "i2c_mode.h"

#define LINES ((1 << I2C_SDA) | (1 << I2C_SCL))
/* Bits of r7, a cycle on its way: */
#define PEND 0  /* filed at the acknowledge (r2 control, r3 data), for the ring at the next SCL fall */
#define READY 1 /* worked out before the acknowledge bit, taken if the byte is acknowledged */
#define NEED4 2 /* a first nibble at 4 bits: it enters only with room for the transfer's second */

.macro CONVERT
    ; the lines in r25 as the frame's control byte (r24: bit 0 R/W, bit 1 RS) and data byte
    ; (r25: D7-D4, D3-D0 as 0)
    clr  r24
    cpi  r23, I2C_LAYOUT_D0_RS4
    breq 2f
    brcc 3f
    bst  r25, 1             ; standard: R/W P1, RS P0, D7-D4 P7-P4
    bld  r24, 0
    bst  r25, 0
    bld  r24, 1
    andi r25, 0xF0
    rjmp 4f
2:  bst  r25, 5             ; d0-rs4: R/W P5, RS P4, D7-D4 P3-P0
    bld  r24, 0
    bst  r25, 4
    bld  r24, 1
    swap r25
    andi r25, 0xF0
    rjmp 4f
3:  bst  r25, 5             ; d0-e4: R/W P5, RS P6, D7-D4 P3-P0
    bld  r24, 0
    bst  r25, 6
    bld  r24, 1
    swap r25
    andi r25, 0xF0
4:
.endm

    .section .bss
s_previous:             ; the last byte written to each expander address while none is known
    .skip 16

    .section .text
    .global I2cListen
; void I2cListen(uint8_t address, uint8_t layout)
I2cListen:
    clr  r1
    clr  r20
    clr  r7
    clr  r13
    clr  r10
    mov  r21, r24
    mov  r23, r22
    ldi  r26, lo8(g_ring)
    ldi  r27, hi8(g_ring)
    movw r28, r26
    ldi  r30, lo8(s_previous)
    ldi  r31, hi8(s_previous)
    ldi  r24, 16
1:  st   Z+, r1
    dec  r24
    brne 1b
    ; the E bit of the layout asked for, or of any
    ldi  r24, 0x54
    cpi  r23, I2C_LAYOUT_STANDARD
    brne 2f
    ldi  r24, 0x04
2:  cpi  r23, I2C_LAYOUT_D0_RS4
    brne 3f
    ldi  r24, 0x40
3:  cpi  r23, I2C_LAYOUT_D0_E4
    brne 4f
    ldi  r24, 0x10
4:  mov  r9, r24
    tst  r21
    breq .Lidle
    ; A fixed address: its layout, the standard one if none was given.
    cpi  r23, I2C_LAYOUT_ANY
    brne 5f
    ldi  r23, I2C_LAYOUT_STANDARD
    ldi  r24, 0x04
    mov  r9, r24
5:  mov  r22, r9
    ori  r20, (1 << I2C_LOCKED)
    ; Power-on outputs are high, but a fall of E never seen to rise is not a cycle.
    ldi  r24, 0xFF
    eor  r24, r22
    mov  r15, r24

; The bus is free (after a stop, or at power-up): the line and the LED are served until a start.
.Lidle:
    sbrc r7, PEND
    rjmp .LflushIdle
    rcall Chores
    in   r16, PINC
    andi r16, LINES
    cpi  r16, LINES
    breq .Lidle
    sbrc r16, I2C_SCL
    rjmp .Lstart
    ; SCL is low already: the start's fall of SDA came while the line was being served.
    andi r20, ~((1 << I2C_SELECTED) | (1 << I2C_CANDIDATE))
    ori  r20, (1 << I2C_ADDRESS)
    ldi  r19, 9
    rjmp .Lbit

; SDA fell while SCL was high: a start or a repeated start. SCL falls next.
.Lstart:
    andi r20, ~((1 << I2C_SELECTED) | (1 << I2C_CANDIDATE))
    ori  r20, (1 << I2C_ADDRESS)
    ldi  r19, 10
    rjmp .Lhigh

.Lbit:
    sbis PINC, I2C_SCL
    rjmp .Lbit
    in   r16, PINC
    andi r16, LINES
    lsl  r18
    sbrc r16, I2C_SDA
    ori  r18, 1
.Lhigh:
    in   r17, PINC
    andi r17, LINES
    cp   r17, r16
    breq .Lhigh
    sbrs r17, I2C_SCL
    rjmp .Lfell
    mov  r16, r17
    sbrs r16, I2C_SDA
    rjmp .Lstart
    ; SDA rose while SCL was high: a stop.
    andi r20, ~((1 << I2C_SELECTED) | (1 << I2C_CANDIDATE))
    rjmp .Lidle
.Lfell:
    sbrc r7, PEND
    rjmp .Lflush
.Lcount:
    dec  r19
    breq .Lbyte
    cpi  r19, 1
    brne .Lbit
    mov  r12, r18           ; eight bits: the byte; the ninth is its acknowledge bit
    rjmp .Lprepare

; SCL fell after the acknowledge bit: r12 the byte, bit 0 of r18 low if it was acknowledged.
.Lbyte:
    ldi  r19, 9
    sbrc r20, I2C_ADDRESS
    rjmp .Laddress
    sbrc r18, 0
    rjmp .Lchores           ; not acknowledged: the expander's outputs stay
    sbrc r20, I2C_SELECTED
    rjmp .Loutput
    sbrc r20, I2C_CANDIDATE
    rjmp .Ldiscover
.Lchores:
    rcall Chores
    rjmp .Lbit

; The expander latched the byte as its outputs: a fall of E is a bus cycle, with the lines as
; they were while E was high.
.Loutput:
    mov  r15, r12
    sbrs r7, READY
    rjmp .Lchores
    mov  r25, r2            ; the lines while E was high
    CONVERT
    mov  r2, r24
    mov  r3, r25
    ; The interface width followed as the parallel mode follows it; the cycle waits for the
    ; next fall of SCL to enter the ring. A first nibble at 4 bits needs room for its transfer.
    mov  r30, r3            ; this cycle's high nibble | control byte
    or   r30, r2
    sbrc r20, I2C_EIGHT_BIT
    rjmp 4f
    sbrc r20, I2C_PENDING
    rjmp 3f
    mov  r14, r30
    ori  r20, (1 << I2C_PENDING)
    ldi  r30, (1 << PEND) | (1 << NEED4)
    mov  r7, r30
    rjmp .Lbit
3:  andi r20, ~(1 << I2C_PENDING)
    mov  r30, r14           ; a transfer takes RS, R/W and its high nibble from its first cycle
4:  bst  r30, 4             ; DL
    andi r30, 0xE3
    cpi  r30, 0x20          ; a written function set: the width changes from the next frame on
    brne 5f
    bld  r20, I2C_EIGHT_BIT
5:  ldi  r30, (1 << PEND)
    mov  r7, r30
    rjmp .Lbit

.Laddress:
    andi r20, ~((1 << I2C_ADDRESS) | (1 << I2C_SELECTED) | (1 << I2C_CANDIDATE))
    sbrs r18, 0
    or   r20, r8            ; acknowledged: as worked out before the acknowledge bit
    rjmp .Lchores

; No expander known yet: the first byte written to an expander address that differs from the last
; one written there in a single falling bit, an E bit of a layout, makes it the expander; that
; fall is its first cycle.
.LnoExpander:
    rjmp .Lchores
.Ldiscover:
    mov  r24, r11
    andi r24, 0x07
    sbrc r11, 4
    ori  r24, 0x08
    ldi  r30, lo8(s_previous)
    ldi  r31, hi8(s_previous)
    add  r30, r24
    adc  r31, r1
    ld   r25, Z
    st   Z, r12
    mov  r24, r25
    eor  r24, r12           ; the bits that changed
    breq .LnoExpander
    mov  r17, r24
    and  r17, r12
    brne .LnoExpander       ; one rose
    mov  r17, r24
    dec  r17
    and  r17, r24
    brne .LnoExpander       ; more than one fell
    and  r24, r9
    breq .LnoExpander       ; not an E bit
    mov  r21, r11
    mov  r22, r24
    ldi  r23, I2C_LAYOUT_STANDARD
    sbrc r24, 6
    ldi  r23, I2C_LAYOUT_D0_RS4
    sbrc r24, 4
    ldi  r23, I2C_LAYOUT_D0_E4
    andi r20, ~(1 << I2C_CANDIDATE)
    ori  r20, (1 << I2C_LOCKED) | (1 << I2C_SELECTED)
    mov  r15, r12
    ; r25: the lines while E was high

; A cycle from the lines in r25 into the ring at once, the interface width followed as the
; parallel mode follows it: the first cycle of an expander just found (later ones are worked out
; around their acknowledge bit and filed at the next clock).
.Lcycle:
    sbrs r20, I2C_CAPTURING
    rjmp .Lbit
    CONVERT

.Lstore:
    ; Free bytes in the ring: tail - head - 1, modulo its size.
    movw r30, r28
    sub  r30, r26
    sbc  r31, r27
    sbiw r30, 1
    brpl 1f
    subi r30, lo8(-RING_SIZE)
    sbci r31, hi8(-RING_SIZE)
1:  sbiw r30, 2
    brcs .Loverflow
    sbrc r20, I2C_EIGHT_BIT
    rjmp 2f
    sbrc r20, I2C_PENDING
    rjmp 2f
    sbiw r30, 2             ; a 4-bit transfer enters whole or not at all
    brcs .Loverflow
2:  mov  r30, r25           ; this cycle's high nibble | control byte
    or   r30, r24
    sbrc r20, I2C_EIGHT_BIT
    rjmp 4f
    sbrc r20, I2C_PENDING
    rjmp 3f
    mov  r14, r30
    ori  r20, (1 << I2C_PENDING)
    rjmp 5f
3:  andi r20, ~(1 << I2C_PENDING)
    mov  r30, r14           ; a transfer takes RS, R/W and its high nibble from its first cycle
4:  bst  r30, 4             ; DL
    andi r30, 0xE3
    cpi  r30, 0x20          ; a written function set: the width changes from the next frame on
    brne 5f
    bld  r20, I2C_EIGHT_BIT
5:  st   X+, r24
    st   X+, r25
    cpi  r26, lo8(g_ring + RING_SIZE)
    ldi  r24, hi8(g_ring + RING_SIZE)
    cpc  r27, r24
    brne 6f
    ldi  r26, lo8(g_ring)
    ldi  r27, hi8(g_ring)
6:  rjmp .Lbit

.Loverflow:
    ; Nothing of this cycle enters, so the stream ends on a whole frame.
    andi r20, ~(1 << I2C_CAPTURING)
    ori  r20, (1 << I2C_OVERFLOW)
    rjmp .Lbit

; A cycle filed at the acknowledge goes into the ring at the next fall of SCL (or on a free bus),
; where a clock's low and high phases are free for it.
.macro FLUSH
    movw r30, r28           ; free bytes in the ring: tail - head - 1, modulo its size
    sub  r30, r26
    sbc  r31, r27
    sbiw r30, 1
    brpl 1f
    subi r30, lo8(-RING_SIZE)
    sbci r31, hi8(-RING_SIZE)
1:  sbiw r30, 2
    brcs 3f
    sbrs r7, NEED4          ; a 4-bit transfer enters whole or not at all
    rjmp 2f
    sbiw r30, 2
    brcs 3f
2:  st   X+, r2
    st   X+, r3
    cpi  r26, lo8(g_ring + RING_SIZE)
    ldi  r30, hi8(g_ring + RING_SIZE)
    cpc  r27, r30
    brne 4f
    ldi  r26, lo8(g_ring)
    ldi  r27, hi8(g_ring)
    rjmp 4f
3:  andi r20, ~(1 << I2C_CAPTURING) ; nothing of this cycle enters: the stream ends on a whole frame
    ori  r20, (1 << I2C_OVERFLOW)
4:  clr  r7
.endm

.Lflush:
    FLUSH
    rjmp .Lcount
.LflushIdle:
    FLUSH
    rjmp .Lidle

; Between the eighth clock's fall and the acknowledge bit (no pause here: the ninth clock
; follows at the bus's pace): what the byte will do if it is acknowledged, in a few instructions.
.Lprepare:
    sbrc r20, I2C_ADDRESS
    rjmp .LprepareAddress
    clt
    bld  r7, READY
    sbrs r20, I2C_SELECTED
    rjmp .Lbit
    sbrs r20, I2C_CAPTURING
    rjmp .Lbit
    mov  r24, r12           ; a fall of E: a cycle with the lines as they are while E is high (r2)
    com  r24
    and  r24, r15
    and  r24, r22
    brne 5f
    rjmp .Lbit
5:  mov  r2, r15
    set
    bld  r7, READY
    rjmp .Lbit

; r8 := the bits the address byte sets if acknowledged.
.LprepareAddress:
    clr  r8
    sbrc r12, 0
    rjmp .Lbit              ; a read: the expander's pins are read, no cycle
    mov  r24, r12
    lsr  r24
    sbrs r20, I2C_LOCKED
    rjmp 1f
    cpse r24, r21
    rjmp .Lbit
    ldi  r24, (1 << I2C_SELECTED)
    mov  r8, r24
    rjmp .Lbit
1:  mov  r25, r24           ; no expander yet: any write to 0x20-0x27 or 0x38-0x3F may be it
    andi r25, 0x78
    cpi  r25, 0x20
    breq 2f
    cpi  r25, 0x38
    breq 2f
    rjmp .Lbit
2:  mov  r11, r24
    ldi  r24, (1 << I2C_CANDIDATE)
    mov  r8, r24
    rjmp .Lbit

; One byte to the line if it can take one, a start byte taken, the LED's tick.
Chores:
    lds  r24, UCSR0A
    sbrc r24, RXC0
    rjmp .Lreceive
    sbrs r24, UDRE0
    rjmp .Lled
    sbrc r13, 0
    rjmp .Lacknowledge
    cp   r28, r26
    cpc  r29, r27
    breq .Lled
    ld   r24, Y+
    sts  UDR0, r24
    cpi  r28, lo8(g_ring + RING_SIZE)
    ldi  r24, hi8(g_ring + RING_SIZE)
    cpc  r29, r24
    brne .Lled
    ldi  r28, lo8(g_ring)
    ldi  r29, hi8(g_ring)
.Lled:
    sbis TIFR1, OCF1A
    ret
    ; LED: slow blink while waiting for a start byte, steady while capturing, fast blink after
    ; an overflow until the next start byte.
    ldi  r24, (1 << OCF1A)
    out  TIFR1, r24
    inc  r10
    sbrc r20, I2C_OVERFLOW
    rjmp 1f
    sbrs r20, I2C_CAPTURING
    rjmp 2f
    sbi  PORTB, PB5
    ret
2:  mov  r24, r10
    andi r24, 3
    brne 3f
1:  sbi  PINB, PB5          ; writing a one to PINx toggles the pin
3:  ret

.Lacknowledge:
    ldi  r24, ACKNOWLEDGE_BYTE
    sts  UDR0, r24
    clr  r13
    rjmp .Lled

; A start byte: whatever was buffered goes, the width starts at 8 bits, 0x5F answers before the
; first frame. Other bytes (a timed link request) are not answered in this mode.
.Lreceive:
    lds  r24, UDR0
    cpi  r24, START_BYTE
    brne .Lled
    ldi  r26, lo8(g_ring)
    ldi  r27, hi8(g_ring)
    movw r28, r26
    andi r20, ~((1 << I2C_OVERFLOW) | (1 << I2C_PENDING))
    ori  r20, (1 << I2C_CAPTURING) | (1 << I2C_EIGHT_BIT)
    clr  r7                 ; a cycle on its way belonged to the old stream
    ldi  r24, 1
    mov  r13, r24
    sbi  PORTB, PB5
    rjmp .Lled
