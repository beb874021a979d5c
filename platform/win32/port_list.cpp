// The system's COM ports: the names from the serial device map, the friendly names from the Ports
// device class. Windows gives the names itself; there is nothing to link.

#include "platform/port_list.h"

#include "platform/win32/windows_api.h"

#include <setupapi.h>

#include <algorithm>
#include <map>

namespace platform {
namespace {

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text != L'\0'; ++text) {
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// HARDWARE\DEVICEMAP\SERIALCOMM: one value a port, its data the COM name.
std::vector<std::string> MappedPorts() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t value[256];
        wchar_t data[256];
        DWORD valueSize = 256;
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG result =
            RegEnumValueW(key, index, value, &valueSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result == ERROR_SUCCESS && type == REG_SZ) {
            data[std::min<DWORD>(dataSize / sizeof(wchar_t), 255)] = L'\0';
            names.push_back(Narrow(data));
        }
    }
    RegCloseKey(key);
    return names;
}

// The Ports class's devices by their PortName, with their friendly names.
std::map<std::string, std::string> FriendlyNames() {
    std::map<std::string, std::string> names;
    static const GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    const HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return names;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device) != FALSE; ++index) {
        wchar_t friendly[256] = L"";
        SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                          reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                          nullptr);
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        wchar_t port[64] = L"";
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            names[Narrow(port)] = Utf8(friendly);
        }
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return names;
}

bool ComLess(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
    std::vector<std::string> names = MappedPorts();
    std::sort(names.begin(), names.end(), ComLess);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::map<std::string, std::string> friendly = FriendlyNames();
    std::vector<SerialPortEntry> ports;
    for (const std::string& name : names) {
        const auto found = friendly.find(name);
        ports.push_back({name, name, found != friendly.end() ? found->second : std::string("Serial port")});
    }
    return ports;
}

} // namespace platform
