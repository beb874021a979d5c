// The classic first sketch: "hello, world!" on line 1 and the seconds since reset on line 2,
// updated as fast as the loop runs, on the common 4-bit wiring (rs=12, en=11, d4-d7 = 5, 4, 3, 2).
#include "lcd_parallel.h"

namespace {
const uint8_t kData[] = {5, 4, 3, 2};
ParallelLcd lcd(12, ParallelLcd::kNoPin, 11, kData, 4);
} // namespace

void setup() {
    Serial.begin(115200);
    Serial.println("hello from the board");
    lcd.begin();
    lcd.print("hello, world!");
}

void loop() {
    lcd.setCursor(0, 1);
    char text[12];
    ultoa(millis() / 1000, text, 10);
    lcd.print(text);
}
