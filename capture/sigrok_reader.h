#pragma once
// sigrok session files (.sr): a zip archive with a `metadata` file (INI: the probes' names, the
// sample rate, the bytes a sample takes) and the samples in `logic-1-1`, `logic-1-2`, ... (older
// files: one `logic-1`), each sample `unitsize` bytes little-endian, bit 0 the first probe.
// The Windows build has no zip library of Debian's to link: there the reader says so.

#include "capture/logic_capture.h"

#include <cstdint>
#include <span>
#include <string>

// True when the bytes begin as a zip archive does.
bool LooksLikeZip(std::span<const std::uint8_t> file);

// False with the reason in error when the archive is not a session this program can read.
bool ReadSigrokSession(std::span<const std::uint8_t> file, LogicCapture& capture, std::string& error);
