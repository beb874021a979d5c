// The Windows build: Debian has no zip library built for MinGW, and zip files are not read by hand.
#include "capture/sigrok_reader.h"

bool LooksLikeZip(std::span<const std::uint8_t> file) {
    return file.size() >= 4 && file[0] == 'P' && file[1] == 'K' && file[2] == 3 && file[3] == 4;
}

bool ReadSigrokSession(std::span<const std::uint8_t>, LogicCapture& capture, std::string& error) {
    capture = LogicCapture{};
    error = "this build reads no sigrok session files (.sr); save the capture as VCD instead "
            "(PulseView: File, Export, Value Change Dump; or sigrok-cli -i FILE.sr -o FILE.vcd -O vcd)";
    return false;
}
