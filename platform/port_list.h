#pragma once
// The serial devices this machine has, for the user to choose from, and (on Linux) giving one of
// them a COM name: a link in the port-link folder that the port box's "ComN" opens.

#include <string>
#include <vector>

namespace platform {

struct SerialPortEntry {
    std::string path;        // what opens it: "/dev/serial/by-id/usb-...", "/dev/ttyACM0"; "COM3" on Windows
    std::string kernelName;  // "ttyUSB0"; the COM name on Windows
    std::string description; // "FTDI FT232R USB UART", "Arduino Uno", the system's friendly name on Windows
};

// Every serial device present, USB adapters by their stable names first.
std::vector<SerialPortEntry> ListSerialPorts();

#if !defined(_WIN32) // Windows gives COM names itself

// Where the device and sysfs trees are: "/dev" and "/sys" but in tests.
struct DeviceRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
};

// USB adapters under dev/serial/by-id with their USB names (and their ttyUSB and ttyACM devices not
// again), other ttyUSB* and ttyACM*, and the ttyS* that have a UART behind them.
std::vector<SerialPortEntry> ListSerialPorts(const DeviceRoots& roots);

// Links directory/comN to target, making the folder (mode 700) when it is missing. A folder that is
// not the user's or that others may write to is refused, as the port box refuses it; so is a comN
// the user made, unless it already leads to target. A link this function made before is replaced,
// and so is one left by a virtual device whose terminal has gone. On failure error says why.
bool LinkComName(const std::string& directory, unsigned number, const std::string& target, std::string& error);

// The COM number whose link in directory leads to the same device as path; 0 when none does.
unsigned ComNumberOf(const std::string& directory, const std::string& path);

#endif

} // namespace platform
