#pragma once
// The 8-bit frames that bring both controller models, fresh from the acknowledgement (power-on
// state, 8 bits wide), to the state they hold in the middle of a capture. A recording started
// then begins with them, so that it replays to what either view showed.

#include "lcd/lcd_controller.h"
#include "lcd/module_controller.h"

#include <cstdint>
#include <vector>

// The module model ends exactly as `module`: display RAM, CGRAM, the counter and which RAM it
// addresses, entry mode, display, cursor and blink, display shift, lines, font and interface width
// (in 2-line mode the shift is rebuilt as the glass shows it, modulo 40). The classic model ends
// as `classic` in its display memory, display on or off and interface width, and in its counter
// wherever up to 128 cursor steps or data reads reach it; its entry mode is the module's (the two differ only
// after a clear display in decrement mode, which the classic model does not undo).
std::vector<std::uint8_t> ControllerStateFrames(const CModuleController& module, const CLcdController& classic);
