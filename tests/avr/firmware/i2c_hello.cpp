// "hello, world!" on an I2C backpack: a PCF8574 at 0x27 with the common layout (P0 RS, P1 R/W,
// P2 E, P3 backlight, P4-P7 D4-D7), driven the way the common library does it: each nibble in
// three transactions (data; data with E high; data with E low), the backlight set after the init.
#include <Arduino.h>
#include <Wire.h>

namespace {
const uint8_t kAddress = 0x27;
const uint8_t kRs = 0x01;
const uint8_t kEnable = 0x04;
const uint8_t kBacklight = 0x08;
uint8_t backlight = 0;

void Expander(uint8_t value) {
    Wire.beginTransmission(kAddress);
    Wire.write(static_cast<uint8_t>(value | backlight));
    Wire.endTransmission();
}

void Nibble(uint8_t nibble, uint8_t rs) {
    const uint8_t value = static_cast<uint8_t>((nibble << 4) | rs);
    Expander(value);
    Expander(static_cast<uint8_t>(value | kEnable));
    delayMicroseconds(1);
    Expander(value);
    delayMicroseconds(50);
}

void Send(uint8_t value, uint8_t rs) {
    Nibble(value >> 4, rs);
    Nibble(value & 0x0F, rs);
    if (rs == 0 && value <= 0x03) {
        delayMicroseconds(2000);
    }
}

void PrintText(const char* text) {
    while (*text != '\0') {
        Send(static_cast<uint8_t>(*text++), kRs);
    }
}
} // namespace

void setup() {
    Wire.begin();
    delay(50);
    Expander(0);
    Nibble(0x03, 0);
    delayMicroseconds(4500);
    Nibble(0x03, 0);
    delayMicroseconds(150);
    Nibble(0x03, 0);
    delayMicroseconds(150);
    Nibble(0x02, 0);
    Send(0x28, 0);
    Send(0x0C, 0);
    Send(0x01, 0);
    Send(0x06, 0);
    backlight = kBacklight;
    Expander(0);
    PrintText("hello, world!");
    Send(0xC0, 0);
    PrintText("over I2C");
}

void loop() {}
