; The timed link's common case on a busy bus, for the main loop (capture.c): ring entries made
; transfer records while each fits the open frame with a delta under 256 us. Anything else (a new
; frame, a longer delta, a nibble to skip) is left to capture.c's general path, which this follows
; exactly: the same records in the same frames. Written here because the compiled general path
; spends about three times the clocks a byte of the line allows (160) on a record.
;
; Owned by capture.c, read and written here (its layout is struct Builder's):
;   g_frame: bytes (2), out, codeAt, crc   g_records   g_lastTicks (4)   g_seenHead (2)
;   g_near g_eightBit g_pending g_firstNibble g_lowMask g_skipNibble   g_txAt g_txEnd (2 each)
; r2-r13 belong to the bus interrupt (bus_edge.S); r10:r11 is the ring's tail, written here.
;
; In the loop: X the entry, Y the frame's bytes, r14 crc, r15 codeAt, r16 out, r17 records.

#define __SFR_OFFSET 0
#include <avr/io.h>
#include "capture.h"

#define FRAME_OUT (g_frame + 2)
#define FRAME_CODE_AT (g_frame + 3)
#define FRAME_CRC (g_frame + 4)

; The line's next byte if it takes one now (the same as SendFrameByte in capture.c).
.macro FEED
    lds  r0, UCSR0A
    sbrc r0, UDRE0
    rcall FeedByte
.endm

; A byte of the decoded frame: into the CRC and, COBS-encoded, into the frame. Uses Z, r0.
.macro PUT reg
    mov  r30, r14
    eor  r30, \reg
    ldi  r31, 0
    subi r30, lo8(-(g_crcTable))
    sbci r31, hi8(-(g_crcTable))
    lpm  r14, Z
    movw r30, r28
    tst  \reg
    breq 1f
    add  r30, r16
    adc  r31, r1
    st   Z, \reg
    rjmp 2f
1:  add  r30, r15           ; a zero: the pending code byte gets its block's length
    adc  r31, r1
    mov  r0, r16
    sub  r0, r15
    st   Z, r0
    mov  r15, r16
2:  inc  r16
    FEED
.endm

    .section .text
FeedByte:
    lds  r30, g_txAt
    lds  r31, g_txAt + 1
    lds  r0, g_txEnd
    cp   r30, r0
    lds  r0, g_txEnd + 1
    cpc  r31, r0
    breq 1f
    ld   r0, Z+
    sts  UDR0, r0
    ldi  r25, (1 << U2X0) | (1 << TXC0) ; TXC then tells when this byte has left
    sts  UCSR0A, r25
    sts  g_txAt, r30
    sts  g_txAt + 1, r31
1:  ret

; void TakeQuickCycles(void): up to the ring's head, looked at again up to LOOKS times; capture.c
; reads the time and closes frames in between, and keeps the delta's 16 bits valid (g_near).
#define LOOKS 16
    .lcomm looksLeft, 1
    .global TakeQuickCycles
TakeQuickCycles:
    push r14
    push r15
    push r16
    push r17
    push r28
    push r29
    lds  r28, g_frame
    lds  r29, g_frame + 1
    lds  r16, FRAME_OUT
    lds  r15, FRAME_CODE_AT
    lds  r14, FRAME_CRC
    lds  r17, g_records
    movw r26, r10
    ldi  r24, LOOKS
    sts  looksLeft, r24

.Lnext:
    lds  r24, g_seenHead
    lds  r25, g_seenHead + 1
    cp   r26, r24
    cpc  r27, r25
    brne 1f
    lds  r24, looksLeft     ; the seen entries used up: the head again, a few times a call
    dec  r24
    sts  looksLeft, r24
    breq 2f
    movw r24, r8
    sts  g_seenHead, r24
    sts  g_seenHead + 1, r25
    cp   r26, r24
    cpc  r27, r25
    brne 1f
2:  rjmp .Ldone
1:  FEED
    lds  r24, g_skipNibble
    tst  r24
    breq 1f
    rjmp .Ldone
1:  movw r30, r26
    ld   r18, Z             ; PIND
    ldd  r19, Z + 1         ; PINC
    ldd  r20, Z + 2         ; Timer 1, 4 us ticks
    ldd  r21, Z + 3
    mov  r22, r19           ; control: bit 0 R/W (PC4), bit 1 RS (PC5)
    swap r22
    andi r22, 0x03
    lds  r25, g_lowMask     ; data: D7-D4 from PD7-PD4, D3-D0 from PC3-PC0
    and  r25, r19
    mov  r23, r18
    andi r23, 0xF0
    or   r23, r25
    lds  r25, g_eightBit
    tst  r25
    breq .Lfour

    mov  r24, r23           ; r24: the transfer's first high nibble | control, for the width
    andi r24, 0xF0
    or   r24, r22
    swap r22                ; r22: the record's first byte without L: RS bit 6, R/W bit 5
    lsl  r22
    rjmp .Lrecord
.Lbail:
    rjmp .Ldone

.Lfour:
    lds  r25, g_pending
    tst  r25
    brne .Lsecond
    andi r23, 0xF0          ; a first nibble waits for its second
    or   r23, r22
    sts  g_firstNibble, r23
    ldi  r25, 1
    sts  g_pending, r25
    rjmp .Ltaken
.Lsecond:
    lds  r24, g_firstNibble ; RS, R/W and the high nibble come from the first cycle
    swap r23
    andi r23, 0x0F
    mov  r25, r24
    andi r25, 0xF0
    or   r23, r25
    mov  r22, r24
    andi r22, 0x03
    swap r22
    lsl  r22
    ori  r22, 0x10          ; a 4-bit transfer

.Lrecord:
    FEED
    ; Only into the open frame, with room for the record, near enough for a 16-bit delta.
    lds  r25, g_near
    tst  r25
    breq .Lbail
    tst  r16
    breq .Lbail
    cpi  r17, RECORDS_PER_FRAME
    breq .Lbail
    lds  r30, g_lastTicks
    lds  r31, g_lastTicks + 1
    movw r18, r20
    sub  r18, r30
    sbc  r19, r31
    tst  r19
    brne .Lbail             ; 256 ticks or more
    cpi  r18, 256 / TICK_US
    brsh .Lbail
    cpse r18, r1            ; r19 := L, 0 or 1 delta byte
    ldi  r19, 1
    mov  r25, r16           ; out + 2 + L > FRAME_MAX: no room
    add  r25, r19
    cpi  r25, FRAME_MAX - 1
    brsh .Lbail

    inc  r17
    or   r22, r19
    PUT  r22
    PUT  r23
    tst  r19
    breq 3f
    lsl  r18                ; microseconds
    lsl  r18
    PUT  r18
3:  lds  r30, g_lastTicks   ; the last time moves on by the delta, carried into its high half
    lds  r31, g_lastTicks + 1
    sts  g_lastTicks, r20
    sts  g_lastTicks + 1, r21
    cp   r20, r30
    cpc  r21, r31
    brsh 4f
    lds  r30, g_lastTicks + 2
    lds  r31, g_lastTicks + 3
    adiw r30, 1
    sts  g_lastTicks + 2, r30
    sts  g_lastTicks + 3, r31
4:  sts  g_pending, r1
    mov  r25, r24           ; a function set written with the first byte or nibble sets the width
    andi r25, 0xE3
    cpi  r25, 0x20
    brne .Ltaken
    bst  r24, 4
    clr  r25
    bld  r25, 0
    sts  g_eightBit, r25

.Ltaken:
    adiw r26, 4
    cpi  r26, lo8(g_ring + TIMED_RING_SIZE)
    ldi  r25, hi8(g_ring + TIMED_RING_SIZE)
    cpc  r27, r25
    brne 5f
    ldi  r26, lo8(g_ring)
    ldi  r27, hi8(g_ring)
5:  movw r10, r26           ; published: the interrupt may use the entry again
    rjmp .Lnext

.Ldone:
    sts  FRAME_OUT, r16
    sts  FRAME_CODE_AT, r15
    sts  FRAME_CRC, r14
    sts  g_records, r17
    pop  r29
    pop  r28
    pop  r17
    pop  r16
    pop  r15
    pop  r14
    ret
