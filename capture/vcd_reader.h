#pragma once
// Value Change Dump files (IEEE 1364): what sigrok, PulseView, simulators and our own simulated
// board write. Scopes, one-bit signals and vectors (a vector's bits become channels name[0] and
// up), the timescale, time stamps and scalar and vector changes; x and z read as low.

#include "capture/logic_capture.h"

#include <string>
#include <string_view>

// False with the reason in error when the text is not a VCD this program can read.
bool ReadVcd(std::string_view text, LogicCapture& capture, std::string& error);
