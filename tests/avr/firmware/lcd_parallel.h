// A small HD44780 driver for the test firmware, on Arduino pins: 4-bit or 8-bit wiring, R/W wired
// (then it polls the busy flag) or tied low (then it waits fixed times). The waits are macros so a
// sketch can build a driver that waits too little on purpose.
#pragma once

#include <Arduino.h>

#ifndef LCD_INSTRUCTION_WAIT_US
#define LCD_INSTRUCTION_WAIT_US 50 // the datasheet's 37 us and some margin
#endif
#ifndef LCD_CLEAR_WAIT_US
#define LCD_CLEAR_WAIT_US 2000 // clear display and return home: 1.52 ms
#endif

class ParallelLcd {
public:
    static const uint8_t kNoPin = 0xFF;

    // data holds D0-D7 (8-bit) or D4-D7 (4-bit); rw may be kNoPin.
    ParallelLcd(uint8_t rs, uint8_t rw, uint8_t en, const uint8_t* data, uint8_t dataCount)
        : m_rs(rs), m_rw(rw), m_en(en), m_data(data), m_count(dataCount) {}

    // Initialisation by instruction, as the datasheet's flowcharts give it.
    void begin() {
        pinMode(m_rs, OUTPUT);
        pinMode(m_en, OUTPUT);
        if (m_rw != kNoPin) {
            pinMode(m_rw, OUTPUT);
            digitalWrite(m_rw, LOW);
        }
        digitalWrite(m_rs, LOW);
        digitalWrite(m_en, LOW);
        DataOut();
        delay(50); // more than 40 ms after the supply rises
        const uint8_t wake = m_count == 8 ? 0x30 : 0x03;
        Lines(wake);
        delayMicroseconds(4500);
        Lines(wake);
        delayMicroseconds(150);
        Lines(wake);
        delayMicroseconds(150);
        if (m_count == 4) {
            Lines(0x02);
            delayMicroseconds(150);
        }
        command(m_count == 8 ? 0x38 : 0x28); // two lines, 5x8
        command(0x0C);                       // display on, no cursor
        command(0x01);
        command(0x06); // increment, no shift
    }

    void command(uint8_t value) { Send(value, LOW); }
    void write(uint8_t value) { Send(value, HIGH); }
    void print(const char* text) {
        while (*text != '\0') {
            write(static_cast<uint8_t>(*text++));
        }
    }
    void setCursor(uint8_t column, uint8_t row) { command(static_cast<uint8_t>(0x80 | (row * 0x40 + column))); }

    // Reads need R/W wired.
    uint8_t readBusyAndAddress() { return Read(LOW); }
    uint8_t readData() { return Read(HIGH); }
    // How many busy-flag reads found the controller busy.
    unsigned long busyReads() const { return m_busyReads; }

private:
    void Send(uint8_t value, uint8_t rs) {
        WaitReady();
        digitalWrite(m_rs, rs);
        if (m_count == 8) {
            Lines(value);
        } else {
            Lines(value >> 4);
            Lines(value & 0x0F);
        }
        if (m_rw == kNoPin) {
            delayMicroseconds(value <= 0x03 && rs == LOW ? LCD_CLEAR_WAIT_US : LCD_INSTRUCTION_WAIT_US);
        }
    }

    void WaitReady() {
        if (m_rw == kNoPin) {
            return;
        }
        while ((Read(LOW) & 0x80) != 0) {
            ++m_busyReads;
        }
    }

    uint8_t Read(uint8_t rs) {
        DataIn();
        digitalWrite(m_rs, rs);
        digitalWrite(m_rw, HIGH);
        uint8_t value = m_count == 8 ? ReadCycle() : static_cast<uint8_t>((ReadCycle() << 4) | ReadCycle());
        digitalWrite(m_rw, LOW);
        DataOut();
        return value;
    }

    uint8_t ReadCycle() {
        digitalWrite(m_en, HIGH);
        delayMicroseconds(1);
        uint8_t value = 0;
        for (uint8_t i = 0; i < m_count; ++i) {
            value = static_cast<uint8_t>(value | (digitalRead(m_data[i]) == HIGH ? 1 << i : 0));
        }
        digitalWrite(m_en, LOW);
        delayMicroseconds(1);
        return value;
    }

    void Lines(uint8_t value) {
        for (uint8_t i = 0; i < m_count; ++i) {
            digitalWrite(m_data[i], (value >> i) & 1);
        }
        digitalWrite(m_en, HIGH);
        delayMicroseconds(1);
        digitalWrite(m_en, LOW);
    }

    void DataOut() {
        for (uint8_t i = 0; i < m_count; ++i) {
            pinMode(m_data[i], OUTPUT);
        }
    }
    void DataIn() {
        for (uint8_t i = 0; i < m_count; ++i) {
            pinMode(m_data[i], INPUT);
        }
    }

    uint8_t m_rs;
    uint8_t m_rw;
    uint8_t m_en;
    const uint8_t* m_data;
    uint8_t m_count;
    unsigned long m_busyReads = 0;
};
