#pragma once
// A logic analyser's file, whichever of the formats it is: the contents decide (a zip archive is a
// sigrok session, "$" commands a VCD, a "Time" column a Saleae CSV), not the name.

#include "capture/logic_capture.h"

#include <cstdint>
#include <span>
#include <string>

bool ReadCaptureBytes(std::span<const std::uint8_t> file, LogicCapture& capture, std::string& error);

// path is UTF-8. False with error saying why, the file's name not included.
bool ReadCaptureFile(const std::string& path, LogicCapture& capture, std::string& error);
