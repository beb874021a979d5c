// A driver that waits too little after clear display (100 us for an instruction that takes
// 1.52 ms): the simulated glass still shows the text, but real glass would lose characters. The
// timing checker must catch it.
#define LCD_CLEAR_WAIT_US 100
#include "lcd_parallel.h"

namespace {
const uint8_t kData[] = {5, 4, 3, 2};
ParallelLcd lcd(12, ParallelLcd::kNoPin, 11, kData, 4);
} // namespace

void setup() {
    lcd.begin();
    lcd.print("hello, world!");
}

void loop() {}
