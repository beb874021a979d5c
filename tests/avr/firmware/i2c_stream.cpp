// A host that keeps a backpack LCD busy, for the capture firmware's I2C mode: after the init it
// prints a counter and another device's registers, over and over, with traffic to other
// addresses in between. Straps read at power-up (pulled up, open = high):
//   D8 (PB0) low: the bus at 400 kHz (Wire.setClock), else Wire's default 100 kHz
//   D9 (PB1) low: the expander at 0x3F with the d0-rs4 layout, else at 0x27 with the standard one
// Each nibble goes in three transactions (data; data with E high; data with E low), as the common
// backpack library sends it. Another device at 0x68 has its register pointer written and then read
// after a repeated start; 0x21 has nobody (the address is not acknowledged); and the expander's
// pins are read back, which must not count as a cycle.
#include <Arduino.h>
#include <Wire.h>

namespace {

const uint8_t kOther = 0x68;
const uint8_t kNobody = 0x21;

struct Layout {
    uint8_t address;
    uint8_t rs;
    uint8_t enable;
    uint8_t backlight;
    bool dataLow; // D4-D7 on P0-P3
};

const Layout kStandard = {0x27, 0x01, 0x04, 0x08, false};
const Layout kD0Rs4 = {0x3F, 0x10, 0x40, 0x00, true}; // backlight P7 active low: on with P7 low

Layout layout = kStandard;
uint8_t backlight = 0xFF; // until the init is done: the off level of the backlight bit

void Expander(uint8_t value) {
    Wire.beginTransmission(layout.address);
    Wire.write(static_cast<uint8_t>(value | backlight));
    Wire.endTransmission();
}

void Nibble(uint8_t nibble, bool rs) {
    const uint8_t lines = layout.dataLow ? nibble : static_cast<uint8_t>(nibble << 4);
    const uint8_t value = static_cast<uint8_t>(lines | (rs ? layout.rs : 0));
    Expander(value);
    Expander(static_cast<uint8_t>(value | layout.enable));
    delayMicroseconds(1);
    Expander(value);
    delayMicroseconds(50);
}

void Send(uint8_t value, bool rs) {
    Nibble(value >> 4, rs);
    Nibble(value & 0x0F, rs);
    if (!rs && value <= 0x03) {
        delayMicroseconds(2000);
    }
}

void PrintText(const char* text) {
    while (*text != '\0') {
        Send(static_cast<uint8_t>(*text++), true);
    }
}

void PrintHex(uint8_t value) {
    const char digits[] = "0123456789ABCDEF";
    Send(static_cast<uint8_t>(digits[value >> 4]), true);
    Send(static_cast<uint8_t>(digits[value & 0x0F]), true);
}

void PrintNumber(uint16_t value) {
    char text[6];
    uint8_t at = sizeof text - 1;
    text[at] = '\0';
    do {
        text[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    PrintText(text + at);
}

// The other device's first three registers: pointer written, repeated start, read.
void ReadOther(uint8_t* registers) {
    Wire.beginTransmission(kOther);
    Wire.write(static_cast<uint8_t>(0));
    Wire.endTransmission(false);
    Wire.requestFrom(kOther, static_cast<uint8_t>(3));
    for (uint8_t i = 0; i < 3 && Wire.available(); ++i) {
        registers[i] = static_cast<uint8_t>(Wire.read());
    }
}

} // namespace

void setup() {
    pinMode(8, INPUT_PULLUP);
    pinMode(9, INPUT_PULLUP);
    Wire.begin();
    if (digitalRead(8) == LOW) {
        Wire.setClock(400000);
    }
    if (digitalRead(9) == LOW) {
        layout = kD0Rs4;
    }
    backlight = layout.backlight == 0 ? 0x80 : 0; // off during the init
    delay(50);
    Expander(0);
    Nibble(0x03, false);
    delayMicroseconds(4500);
    Nibble(0x03, false);
    delayMicroseconds(150);
    Nibble(0x03, false);
    delayMicroseconds(150);
    Nibble(0x02, false);
    Send(0x28, false);
    Send(0x0C, false);
    Send(0x01, false);
    Send(0x06, false);
    backlight = layout.backlight; // on: P3 high, or P7 low
    Expander(0);
}

void loop() {
    static uint16_t count = 0;
    uint8_t registers[3] = {0, 0, 0};
    Send(0x80, false);
    PrintText("count ");
    PrintNumber(count++);
    ReadOther(registers);
    Wire.beginTransmission(kNobody);
    Wire.write(static_cast<uint8_t>(0xF0));
    Wire.endTransmission();
    Send(0xC0, false);
    for (uint8_t i = 0; i < 3; ++i) {
        PrintHex(registers[i]);
        Send(' ', true);
    }
    Wire.beginTransmission(kOther);
    Wire.write(static_cast<uint8_t>(3));
    Wire.write(static_cast<uint8_t>(count));
    Wire.endTransmission();
    Wire.requestFrom(layout.address, static_cast<uint8_t>(1));
    while (Wire.available()) {
        Wire.read();
    }
}
