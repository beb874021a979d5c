// 8-bit wiring with R/W: every transfer waits for the busy flag, then the sketch reads back what
// it wrote. Line 2 shows the first five characters read back from DDRAM, the address counter after
// line 1 in hex, and B when some busy-flag read found the controller busy.
// Wiring: rs=12, rw=10, en=11, d0-d7 = 2-9.
#include "lcd_parallel.h"

namespace {
const uint8_t kData[] = {2, 3, 4, 5, 6, 7, 8, 9};
ParallelLcd lcd(12, 10, 11, kData, 8);

char Hex(uint8_t nibble) {
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}
} // namespace

void setup() {
    lcd.begin();
    lcd.print("busy flag ok");
    const uint8_t address = lcd.readBusyAndAddress() & 0x7F;
    lcd.setCursor(0, 0);
    char back[6];
    for (uint8_t i = 0; i < 5; ++i) {
        back[i] = static_cast<char>(lcd.readData());
    }
    back[5] = '\0';
    lcd.setCursor(0, 1);
    lcd.print(back);
    lcd.write(' ');
    lcd.write(static_cast<uint8_t>(Hex(address >> 4)));
    lcd.write(static_cast<uint8_t>(Hex(address & 0x0F)));
    lcd.write(' ');
    lcd.write(lcd.busyReads() > 0 ? 'B' : '-');
}

void loop() {}
