/* Capture device firmware for an ATmega328P at 16 MHz (Arduino Uno or Nano).
 *
 * Every falling edge of E is sampled by the INT0 interrupt (bus_edge.S) into a ring; this main
 * loop sends the ring to the line at 115200 8N1, answers each start byte 0xF5 with 0x5F and shows
 * the state on the LED. On request it speaks the timed link instead (docs/timed-link.md): frames
 * of timed records at 1,000,000 baud, built here from the ring. It never disables interrupts
 * except for the few cycles of a start, so the interrupt samples the bus as soon after the edge as
 * the chip allows.
 */
#include "capture.h"

#include "i2c_mode.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>
#include <util/delay.h>

/* The ring the interrupt fills; referenced by bus_edge.S. */
uint8_t g_ring[RING_SIZE];

void ResetCapture(uint8_t* ring, uint8_t lowMask, uint8_t state);
/* The timed link's common records on a busy bus (timed_records.S), up to the first entry that
 * needs the general path here. */
void TakeQuickCycles(void);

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

void SetUpLineAndLed(void) {
    UCSR0A = _BV(U2X0); /* before the divisor: the simulator takes the rate when UBRR is written */
    UBRR0 = UART_DIVISOR;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);

    OCR1A = LED_TICK_COUNTS;
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);
}

static void SetUp(void) {
    ResetCapture(g_ring, 0, 0); /* an empty ring, not capturing until the first start byte */
    DDRB = _BV(PB5);            /* LED out; the rest of port B in */
    PORTB = _BV(PB0);           /* pull-up on the wiring strap */
    DDRC = 0;                   /* bus lines in, no pull-ups: the host drives them */
    PORTC = 0;
    DDRD = 0;
    PORTD = 0;
    SetUpLineAndLed();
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

/* ---- The timed link (docs/timed-link.md) ---- */

#define TIMED_REQUEST 0xF6
#define TIMED_START 0xF7
#define TIMED_VERSION 1
#define FIRMWARE_MAJOR 1
#define FIRMWARE_MINOR 1
#define TICKS_PER_MS 250

/* Two frames in the 512 bytes of the ring the timed link leaves, each COBS-encoded with its 0x00
 * in at most 256 bytes: one is built while the other leaves. A frame is encoded and its CRC kept as
 * it grows (a decoded frame is under 254 bytes, so COBS never splits it and only the pending code
 * byte is ever written back): closing it costs a few instructions and the line never waits. */
static uint8_t* const s_frames = g_ring + TIMED_RING_SIZE;
/* The frame being built; timed_records.S keeps it in registers while it adds records (its layout
 * is read there, as are the other g_ variables of the timed link). */
struct Builder {
    uint8_t* bytes;
    uint8_t out;    /* where its next encoded byte goes; 0 while no frame is open */
    uint8_t codeAt; /* its pending code byte */
    uint8_t crc;
};
struct Builder g_frame;
uint8_t g_records;
static uint8_t s_sequence;
const uint8_t* g_txAt; /* the frame leaving, up to g_txEnd */
const uint8_t* g_txEnd;
static uint8_t s_full; /* the frame being built has no room for the next record until it closes */
/* g_lastTicks is less than 2^15 ticks (131 ms) before s_nowTicks, which is read again well within
 * that: a transfer's delta from it fits 16 bits. */
uint8_t g_near;
uint8_t* g_seenHead; /* the ring's head as last looked at: the entries up to it are taken next */
/* Times in 4 us ticks: Timer 1 extended to 32 bits by the main loop. */
static uint32_t s_nowTicks;
uint32_t g_lastTicks; /* what the next transfer's delta counts from */
static uint32_t s_openedTicks;
static uint32_t s_closedTicks;
uint8_t g_eightBit;
uint8_t g_firstNibble; /* a pending first nibble: high nibble | control */
uint8_t g_pending;
uint8_t g_lowMask; /* D3-D0 reported with 8-bit wiring only */
static uint8_t s_fourBitWiring;
uint8_t g_skipNibble; /* the next cycle is the second half of a transfer lost in part */

/* Written by the bus interrupt (bus_edge.S) when the ring is full: it drops and counts cycles
 * until the main loop clears g_dropping. */
volatile uint8_t g_dropping;
volatile uint16_t g_lost;
volatile uint16_t g_lostFirst;
volatile uint16_t g_lostLast;
static uint32_t s_lostFirstTicks; /* g_lostFirst made 32 bits while it is young */
static uint8_t s_haveLostFirst;
/* A loss taken from the interrupt's counts, its record not yet written. */
static uint8_t s_lossPending;
static uint16_t s_lossTransfers;
static uint32_t s_lossFirstTicks;
static uint32_t s_lossLastTicks;
static uint8_t s_lossFlags;

/* The bus interrupt reads TCNT1 too, through the same high-byte latch: two reads close together
 * tell a torn one. */
static uint16_t ReadTimer(void) {
    for (;;) {
        const uint16_t first = TCNT1;
        const uint16_t second = TCNT1;
        if ((uint16_t)(second - first) < 64) {
            return second;
        }
    }
}

static void Tick(void) {
    const uint16_t now = ReadTimer();
    s_nowTicks += (uint16_t)(now - (uint16_t)s_nowTicks);
}

/* A 16-bit reading made 32 bits: it is younger than the 262 ms the timer takes to wrap. */
static uint32_t Extended(uint16_t ticks) {
    return s_nowTicks - (uint16_t)((uint16_t)s_nowTicks - ticks);
}

/* CRC-8, polynomial 0x07, a byte at a time. Sixteen entries a row, as the table is read. */
/* clang-format off */
const uint8_t g_crcTable[256] PROGMEM = {
    0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15, 0x38, 0x3F, 0x36, 0x31, 0x24, 0x23, 0x2A, 0x2D,
    0x70, 0x77, 0x7E, 0x79, 0x6C, 0x6B, 0x62, 0x65, 0x48, 0x4F, 0x46, 0x41, 0x54, 0x53, 0x5A, 0x5D,
    0xE0, 0xE7, 0xEE, 0xE9, 0xFC, 0xFB, 0xF2, 0xF5, 0xD8, 0xDF, 0xD6, 0xD1, 0xC4, 0xC3, 0xCA, 0xCD,
    0x90, 0x97, 0x9E, 0x99, 0x8C, 0x8B, 0x82, 0x85, 0xA8, 0xAF, 0xA6, 0xA1, 0xB4, 0xB3, 0xBA, 0xBD,
    0xC7, 0xC0, 0xC9, 0xCE, 0xDB, 0xDC, 0xD5, 0xD2, 0xFF, 0xF8, 0xF1, 0xF6, 0xE3, 0xE4, 0xED, 0xEA,
    0xB7, 0xB0, 0xB9, 0xBE, 0xAB, 0xAC, 0xA5, 0xA2, 0x8F, 0x88, 0x81, 0x86, 0x93, 0x94, 0x9D, 0x9A,
    0x27, 0x20, 0x29, 0x2E, 0x3B, 0x3C, 0x35, 0x32, 0x1F, 0x18, 0x11, 0x16, 0x03, 0x04, 0x0D, 0x0A,
    0x57, 0x50, 0x59, 0x5E, 0x4B, 0x4C, 0x45, 0x42, 0x6F, 0x68, 0x61, 0x66, 0x73, 0x74, 0x7D, 0x7A,
    0x89, 0x8E, 0x87, 0x80, 0x95, 0x92, 0x9B, 0x9C, 0xB1, 0xB6, 0xBF, 0xB8, 0xAD, 0xAA, 0xA3, 0xA4,
    0xF9, 0xFE, 0xF7, 0xF0, 0xE5, 0xE2, 0xEB, 0xEC, 0xC1, 0xC6, 0xCF, 0xC8, 0xDD, 0xDA, 0xD3, 0xD4,
    0x69, 0x6E, 0x67, 0x60, 0x75, 0x72, 0x7B, 0x7C, 0x51, 0x56, 0x5F, 0x58, 0x4D, 0x4A, 0x43, 0x44,
    0x19, 0x1E, 0x17, 0x10, 0x05, 0x02, 0x0B, 0x0C, 0x21, 0x26, 0x2F, 0x28, 0x3D, 0x3A, 0x33, 0x34,
    0x4E, 0x49, 0x40, 0x47, 0x52, 0x55, 0x5C, 0x5B, 0x76, 0x71, 0x78, 0x7F, 0x6A, 0x6D, 0x64, 0x63,
    0x3E, 0x39, 0x30, 0x37, 0x22, 0x25, 0x2C, 0x2B, 0x06, 0x01, 0x08, 0x0F, 0x1A, 0x1D, 0x14, 0x13,
    0xAE, 0xA9, 0xA0, 0xA7, 0xB2, 0xB5, 0xBC, 0xBB, 0x96, 0x91, 0x98, 0x9F, 0x8A, 0x8D, 0x84, 0x83,
    0xDE, 0xD9, 0xD0, 0xD7, 0xC2, 0xC5, 0xCC, 0xCB, 0xE6, 0xE1, 0xE8, 0xEF, 0xFA, 0xFD, 0xF4, 0xF3,
};
/* clang-format on */

/* The line takes a byte every 10 us (160 clocks): it is fed between any two steps of the loop and
 * with every byte of a frame built, so that it never waits long for the next one. */
static inline __attribute__((always_inline)) void SendFrameByte(void) {
    if (bit_is_set(UCSR0A, UDRE0)) {
        const uint8_t* const at = g_txAt;
        if (at != g_txEnd) {
            UDR0 = *at;
            UCSR0A = _BV(U2X0) | _BV(TXC0); /* so that TXC tells when this byte has left */
            g_txAt = at + 1;
        }
    }
}

/* COBS as it goes: a zero becomes the code byte of the block before it, and its own place waits
 * for the code of the next block. */
static inline __attribute__((always_inline)) void PutEncoded(struct Builder* frame, uint8_t byte) {
    if (byte == 0) {
        frame->bytes[frame->codeAt] = (uint8_t)(frame->out - frame->codeAt);
        frame->codeAt = frame->out;
    } else {
        frame->bytes[frame->out] = byte;
    }
    ++frame->out;
}

/* A byte of the decoded frame. */
static inline __attribute__((always_inline)) void PutTo(struct Builder* frame, uint8_t byte) {
    frame->crc = pgm_read_byte(&g_crcTable[frame->crc ^ byte]);
    PutEncoded(frame, byte);
    SendFrameByte();
}

static void Put(uint8_t byte) {
    PutTo(&g_frame, byte);
}

static void PutLe(uint32_t value, uint8_t bytes) {
    for (; bytes != 0; --bytes, value >>= 8) {
        Put((uint8_t)value);
    }
}

/* The CRC and the 0x00 end the frame, which leaves from here on; the other buffer, left already,
 * takes the next one. */
static void CloseFrame(void) {
    PutEncoded(&g_frame, g_frame.crc);
    g_frame.bytes[g_frame.codeAt] = (uint8_t)(g_frame.out - g_frame.codeAt);
    g_frame.bytes[g_frame.out] = 0;
    g_txAt = g_frame.bytes;
    g_txEnd = g_frame.bytes + g_frame.out + 1;
    g_frame.bytes = g_frame.bytes == s_frames ? s_frames + 256 : s_frames;
    g_frame.out = 0;
    g_records = 0;
    s_full = 0;
    s_closedTicks = s_nowTicks;
}

/* The next byte of the frame leaving, as soon as the line takes it (waiting for it when there is
 * nothing else to do). A full frame leaves as soon as the last one has left. */
static void FeedLine(uint8_t wait) {
    if (g_txAt == g_txEnd) {
        if (!s_full && g_records != RECORDS_PER_FRAME) {
            return;
        }
        CloseFrame();
    }
    const uint8_t* const at = g_txAt;
    const uint8_t byte = *at;
    if (!wait && bit_is_clear(UCSR0A, UDRE0)) {
        return;
    }
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = byte;
    UCSR0A = _BV(U2X0) | _BV(TXC0);
    g_txAt = at + 1;
}

/* A new frame; every 256th (the first included) starts with the identity, so that a receiver
 * that joins late learns it too. */
static void OpenFrame(uint32_t ticks) {
    const uint8_t identity[7] = {0x80, FIRMWARE_MAJOR, FIRMWARE_MINOR, s_fourBitWiring, 0, 0, 1};
    g_frame.out = 1;
    g_frame.codeAt = 0;
    g_frame.crc = 0;
    const uint8_t sequence = s_sequence++;
    Put(sequence);
    PutLe(ticks * TICK_US, 4);
    g_lastTicks = ticks;
    s_openedTicks = s_nowTicks;
    if (sequence == 0) {
        for (uint8_t i = 0; i < sizeof identity; ++i) {
            Put(identity[i]);
        }
        ++g_records;
    }
}

/* Room for a record of the given size in the open frame (1), or a new frame that starts at the
 * given time (OPENED); 0 while the last one is still leaving and the open one is full. */
#define OPENED 2
static uint8_t Open(uint32_t ticks, uint8_t recordSize) {
    if (g_frame.out != 0 && (g_records == RECORDS_PER_FRAME || g_frame.out + recordSize > FRAME_MAX)) {
        if (g_txAt != g_txEnd) {
            s_full = 1;
            return 0;
        }
        CloseFrame();
    }
    ++g_records;
    if (g_frame.out == 0) {
        OpenFrame(ticks);
        return OPENED;
    }
    return 1;
}

static uint8_t DeltaBytes(uint32_t delta) {
    if ((uint16_t)(delta >> 16) != 0) {
        return (uint8_t)(delta >> 24) != 0 ? 4 : 3;
    }
    if ((uint8_t)(delta >> 8) != 0) {
        return 2;
    }
    return (uint8_t)delta != 0 ? 1 : 0;
}

static __attribute__((noinline)) uint8_t TransferRecord(uint8_t header, uint8_t value, uint16_t entryTicks) {
    Tick(); /* after the entry's own reading of the timer: its age is never negative */
    const uint32_t ticks = Extended(entryTicks);
    uint32_t delta = (ticks - g_lastTicks) * TICK_US;
    SendFrameByte();
    uint8_t length = DeltaBytes(delta);
    SendFrameByte();
    const uint8_t room = Open(ticks, (uint8_t)(2 + length));
    if (room == 0) {
        return 0;
    }
    SendFrameByte();
    if (room == OPENED) { /* its time is the frame's base */
        delta = 0;
        length = 0;
    }
    Put(header | length);
    Put(value);
    PutLe(delta, length);
    g_lastTicks = ticks;
    return 1;
}

/* A transfer's record; 0 when the frames have no room for it yet. Control: bit 0 R/W, bit 1 RS. */
static uint8_t Record(uint8_t control, uint8_t value, uint8_t fourBit, uint16_t ticks) {
    const uint8_t header = (uint8_t)((control << 5) | (fourBit << 4));
    return TransferRecord(header, value, ticks);
}

/* A function set written with the interface's first byte (or nibble) sets the width. */
static void FollowWidth(uint8_t highAndControl) {
    if ((highAndControl & 0xE3) == 0x20) {
        g_eightBit = (highAndControl & 0x10) != 0;
    }
}

/* One cycle from the ring (PIND, PINC, Timer 1) into a record (RECORDED) or held as a first nibble
 * or dropped (1); 0 when the frames have no room for it yet. Control: bit 0 R/W (PC4), bit 1 RS
 * (PC5). */
#define RECORDED 2
static uint8_t TakeCycle(const uint8_t* entry) {
    const uint16_t ticks = (uint16_t)(entry[2] | (entry[3] << 8));
    const uint8_t control = (uint8_t)((entry[1] >> 4) & 0x03);
    const uint8_t data = (uint8_t)((entry[0] & 0xF0) | (entry[1] & g_lowMask));
    const uint8_t highAndControl = (uint8_t)((data & 0xF0) | control);
    SendFrameByte();
    if (g_skipNibble) {
        g_skipNibble = 0;
        return 1;
    }
    if (g_eightBit) {
        if (!Record(control, data, 0, ticks)) {
            return 0;
        }
        FollowWidth(highAndControl);
        return RECORDED;
    }
    if (!g_pending) {
        g_firstNibble = highAndControl;
        g_pending = 1;
        return 1;
    }
    const uint8_t value = (uint8_t)((g_firstNibble & 0xF0) | (data >> 4));
    if (!Record(g_firstNibble & 0x03, value, 1, ticks)) {
        return 0;
    }
    g_pending = 0;
    FollowWidth(g_firstNibble);
    return RECORDED;
}

/* Everything before the loss has gone into records: capture goes on, and the loss record goes
 * before anything captured from now on (WriteLoss). A 4-bit transfer lost in part is lost whole:
 * its other half is dropped too. */
static void TakeLoss(void) {
    s_lossFirstTicks = s_lostFirstTicks;
    s_haveLostFirst = 0;
    g_dropping = 0; /* the ring is empty: the interrupt stores again and leaves the counts alone */
    Tick();         /* after the last drop's own reading of the timer */
    const uint16_t cycles = g_lost;
    s_lossLastTicks = Extended(g_lostLast);
    g_lost = 0;
    s_lossTransfers = cycles;
    if (!g_eightBit) {
        const uint16_t halves = (uint16_t)(cycles + g_pending);
        s_lossTransfers = (uint16_t)((halves + 1) / 2);
        g_skipNibble = halves & 1;
        g_pending = 0;
    }
    /* bit 0: the width is 8 bits; bit 1: the next cycle, a second nibble, goes with the loss */
    s_lossFlags = (uint8_t)(g_eightBit | (g_skipNibble << 1));
    s_lossPending = 1;
}

/* The loss record once the frames have room for it; 0 while they have none. */
static uint8_t WriteLoss(void) {
    if (g_frame.out != 0 && (g_records == RECORDS_PER_FRAME || g_frame.out + 12 > FRAME_MAX) && g_txAt != g_txEnd) {
        s_full = 1;
        return 0;
    }
    Open(s_lossFirstTicks, 12);
    Put(0x81);
    PutLe(s_lossTransfers, 2);
    PutLe(s_lossFirstTicks * TICK_US, 4);
    PutLe(s_lossLastTicks * TICK_US, 4);
    Put(s_lossFlags);
    s_lossPending = 0;
    return 1;
}

/* A frame closes 2 ms after its first record; a quiet bus still gets a frame every second. */
static void CloseWhenDue(void) {
    if (g_txAt != g_txEnd) {
        return;
    }
    if (g_frame.out != 0) {
        if (s_nowTicks - s_openedTicks >= 2 * TICKS_PER_MS) {
            CloseFrame();
        }
    } else if (s_nowTicks - s_closedTicks >= 1000UL * TICKS_PER_MS) {
        Open(s_nowTicks, 5);
        Put(0x82);
        PutLe(0, 4);
        CloseFrame();
    }
}

/* Ring entries as far as the head last seen, made records; 0 when the frames have no room for the
 * next one. A step ends after its first record, so that it fits between two bytes of the line. */
static uint8_t TakeSeenCycles(void) {
    uint8_t* tail = RingTail();
    while (tail != g_seenHead) {
        const uint8_t taken = TakeCycle(tail);
        if (taken == 0) {
            return 0;
        }
        tail += 4;
        if (tail == g_ring + TIMED_RING_SIZE) {
            tail = g_ring;
        }
        PublishTail(tail);
        if (taken == RECORDED) {
            break;
        }
    }
    return 1;
}

/* A step of the timed stream's work: a record, or a look at the ring's head and the time; 0 when
 * there is nothing to do until the line has taken a byte. The head is read before the timer, so
 * that no entry taken is younger than s_nowTicks. */
static uint8_t TakeTimedStep(void) {
    static uint8_t idleLooks;
    if (s_full && g_txAt != g_txEnd) { /* nothing to do until the last frame has left */
        return 0;
    }
    if (s_lossPending) {
        return WriteLoss();
    }
    if (RingTail() != g_seenHead) {
        TakeQuickCycles();
        FeedLine(0); /* a frame it filled leaves before the general path opens the next */
        return RingTail() == g_seenHead || TakeSeenCycles();
    }
    uint8_t* const head = RingHead();
    if (head == g_seenHead && (++idleLooks & 7) != 0) { /* nothing new: the time now and then */
        return 0;
    }
    const uint8_t dropping = g_dropping; /* g_lostFirst too is older than the timer's reading */
    Tick();
    SendFrameByte();
    /* Records only move it on: it stays near until the next look at the time, well within 2^15. */
    g_near = (uint16_t)((s_nowTicks - g_lastTicks) >> 15) == 0;
    g_seenHead = head;
    if (dropping && !s_haveLostFirst) { /* the loss is reported once the ring has drained */
        s_lostFirstTicks = Extended(g_lostFirst);
        s_haveLostFirst = 1;
    }
    if (dropping && RingTail() == head) {
        TakeLoss();
    }
    CloseWhenDue();
    return RingTail() != head;
}

static void SetRate(uint8_t fast) {
    UCSR0A = _BV(U2X0);
    UBRR0 = fast ? 1 : UART_DIVISOR;
}

static void LedTimer(void) {
    TCCR1B = 0;
    TCNT1 = 0;
    OCR1A = LED_TICK_COUNTS;
    TIFR1 = _BV(OCF1A);
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);
}

/* The timed stream until a 0xF5 ends it (then answered at 115,200 baud as always). */
static void RunTimed(void) {
    const uint8_t fourBitWiring = bit_is_set(PINB, PB0) ? 0 : 1;
    TCCR1B = 0;
    s_nowTicks = 0;
    g_frame.out = 0;
    g_records = 0;
    s_sequence = 0;
    g_frame.bytes = s_frames;
    g_txAt = g_txEnd = s_frames;
    s_full = 0;
    g_seenHead = g_ring;
    g_eightBit = 1;
    g_pending = 0;
    g_skipNibble = 0;
    g_dropping = 0;
    g_lost = 0;
    s_haveLostFirst = 0;
    s_lossPending = 0;
    g_lowMask = fourBitWiring ? 0x00 : 0x0F;
    s_fourBitWiring = fourBitWiring;
    cli();
    ResetCapture(g_ring, g_lowMask, _BV(STATE_CAPTURING) | _BV(STATE_EIGHT_BIT) | _BV(STATE_TIMED));
    TCNT1 = 0;
    TCCR1B = _BV(CS11) | _BV(CS10); /* free running, 16 MHz / 64 */
    sei();
    PORTB |= _BV(PB5);
    OpenFrame(0); /* the identity alone, at once */
    CloseFrame();
    uint8_t busy = 0;
    for (;;) {
        if (bit_is_set(UCSR0A, RXC0) && UDR0 == START_BYTE) {
            break;
        }
        FeedLine(!busy);
        busy = TakeTimedStep();
    }
    while (g_txAt != g_txEnd) { /* the frame on its way leaves whole */
        SendFrameByte();
    }
    loop_until_bit_is_set(UCSR0A, TXC0); /* cleared as the last byte went in */
    SetRate(0);
    /* The PC switches its adapter back once it has read the stream's end; on a USB adapter that
     * takes a round trip or two, and a 0x5F sent at once would meet the old rate. */
    _delay_ms(5);
    LedTimer();
    Start();
}

/* The three start bytes at the new rate within 500 ms (four LED ticks of 125 ms). */
static uint8_t AwaitTimedStart(void) {
    uint8_t seen = 0;
    uint8_t ticks = 0;
    while (ticks < 4) {
        if (bit_is_set(TIFR1, OCF1A)) {
            TIFR1 = _BV(OCF1A);
            ++ticks;
        }
        if (bit_is_set(UCSR0A, RXC0)) {
            seen = UDR0 == TIMED_START ? (uint8_t)(seen + 1) : 0;
            if (seen == 3) {
                return 1;
            }
        }
    }
    return 0;
}

static void Grant(uint8_t rate) {
    const uint8_t grant[5] = {TIMED_REQUEST, 'T', 'L', TIMED_VERSION, rate};
    UCSR0A |= _BV(TXC0);
    for (uint8_t i = 0; i < sizeof grant; ++i) {
        SendByte(grant[i]);
    }
    loop_until_bit_is_set(UCSR0A, TXC0);
    SetRate(rate);
    if (AwaitTimedStart()) {
        RunTimed();
        return;
    }
    SetRate(0);
}

/* Bytes of a request as they arrive: 0xF6 "TL" version rate. */
static void TakeRequestByte(uint8_t byte) {
    static uint8_t at;
    static const uint8_t expected[3] = {TIMED_REQUEST, 'T', 'L'};
    if (at < 3) {
        at = byte == expected[at] ? (uint8_t)(at + 1) : (byte == TIMED_REQUEST ? 1 : 0);
        return;
    }
    if (at == 3) {
        at = byte >= TIMED_VERSION ? 4 : 0;
        return;
    }
    at = 0;
    Grant(byte == 1 ? 1 : 0);
}

static void TakeStartByte(void) {
    if (bit_is_clear(UCSR0A, RXC0)) {
        return;
    }
    const uint8_t byte = UDR0;
    if (byte == START_BYTE) {
        Start();
    } else {
        TakeRequestByte(byte);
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
    if (I2cModeStrapped()) { /* D9 to GND: the I2C backpack mode (i2c_mode.h) */
        RunI2cMode();
    }
    SetUp();
    sei();
    for (;;) {
        TakeStartByte();
        SendBufferedByte();
        ShowState();
    }
}
