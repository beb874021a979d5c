// The same display as hello_4bit, but the loop writes the seconds once a second and waits in
// between, as most firmware does most of the time.
#include "lcd_parallel.h"

namespace {
const uint8_t kData[] = {5, 4, 3, 2};
ParallelLcd lcd(12, ParallelLcd::kNoPin, 11, kData, 4);
} // namespace

void setup() {
    lcd.begin();
    lcd.print("hello, world!");
}

void loop() {
    lcd.setCursor(0, 1);
    char text[12];
    ultoa(millis() / 1000, text, 10);
    lcd.print(text);
    delay(1000);
}
