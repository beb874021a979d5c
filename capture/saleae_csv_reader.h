#pragma once
// The CSV a Saleae Logic 2 export writes for digital channels: a header "Time [s],Channel 0,..."
// (or the names given to the channels), then one row per change with the time in seconds and every
// channel's level.

#include "capture/logic_capture.h"

#include <string>
#include <string_view>

// False with the reason in error when the text is not such a file.
bool ReadSaleaeCsv(std::string_view text, LogicCapture& capture, std::string& error);

// True when the text begins as such a file does.
bool LooksLikeSaleaeCsv(std::string_view text);
