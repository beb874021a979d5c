// The serial devices of a Linux machine, read from the device and sysfs trees, and COM-name links.

#include "platform/port_list.h"

#include "platform/serial_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" reads "FTDI FT232R USB UART A50285BI".
std::string UsbName(std::string name) {
    if (name.starts_with("usb-")) {
        name.erase(0, 4);
    }
    if (const auto at = name.rfind("-if"); at != std::string::npos) {
        name.erase(at);
    }
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// The product name of the USB device a tty hangs under: some levels up from its device folder.
std::string UsbProduct(const DeviceRoots& roots, const std::string& kernelName) {
    std::error_code error;
    fs::path at = fs::canonical(fs::path(roots.sys) / "class/tty" / kernelName / "device", error);
    for (int level = 0; level < 4 && !error && !at.empty(); ++level, at = at.parent_path()) {
        if (std::string product = FirstLine(at / "product"); !product.empty()) {
            return product;
        }
    }
    return {};
}

// The kernel's UART type (the value TIOCGSERIAL reports, 0 for PORT_UNKNOWN) tells a real ttyS
// from one of the kernel's placeholders; without the attribute, a device behind it has to do.
bool HasUart(const DeviceRoots& roots, const std::string& kernelName) {
    const fs::path tty = fs::path(roots.sys) / "class/tty" / kernelName;
    std::ifstream type(tty / "type");
    int value = 0;
    if (type >> value) {
        return value != 0;
    }
    std::error_code error;
    return fs::exists(tty / "device", error);
}

// "ttyUSB10" sorts after "ttyUSB9".
bool NaturalLess(const std::string& a, const std::string& b) {
    const auto digits = [](const std::string& s) { return s.find_first_of("0123456789"); };
    const auto da = digits(a);
    const auto db = digits(b);
    if (da != db || a.compare(0, da, b, 0, db) != 0 || da == std::string::npos) {
        return a < b;
    }
    return a.size() - da != b.size() - db ? a.size() - da < b.size() - db : a < b;
}

std::vector<std::string> Names(const fs::path& folder, bool (*wanted)(const std::string&)) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (const std::string name = it->path().filename().string(); wanted(name)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

bool AnyName(const std::string&) {
    return true;
}

bool IsTty(const std::string& name, const char* prefix) {
    return name.starts_with(prefix) && name.size() > std::strlen(prefix) &&
           name.find_first_not_of("0123456789", std::strlen(prefix)) == std::string::npos;
}

std::string LinkTarget(const std::string& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
}

// The port box trusts only a folder that is the user's and that nobody else may write to.
bool MakeTrustedDirectory(const std::string& directory, std::string& error) {
    std::error_code failure;
    for (fs::path part; const fs::path& piece : fs::path(directory)) {
        part /= piece;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + part.string() + " (" + std::strerror(errno) + ")";
            return false;
        }
    }
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = directory + " is not a folder";
        return false;
    }
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = directory + " is not yours alone (others may write to it), so COM names there are not used; "
                            "make it yours with mode 700";
        return false;
    }
    return true;
}

// Beside each link it makes, the window notes where the link led, to know it as its own later.
std::string NotePath(const std::string& directory, const std::string& name) {
    return directory + "/." + name + ".linked";
}

bool MayReplace(const std::string& link, const std::string& note, const std::string& target, std::string& error) {
    struct stat info {};
    if (lstat(link.c_str(), &info) != 0) {
        const int failure = errno;
        error = "cannot look at " + link + " (" + std::strerror(failure) + ")";
        return failure == ENOENT;
    }
    if (!S_ISLNK(info.st_mode)) {
        error = link + " exists and is not a link; it is left alone";
        return false;
    }
    const std::string now = LinkTarget(link);
    if (now == target || now == FirstLine(note)) {
        return true;
    }
    if (now.starts_with("/dev/pts/") && stat(link.c_str(), &info) != 0) {
        return true; // a virtual device's terminal that has gone
    }
    error = link + " points to " + now + ", a link you made; it is left alone (remove it, or choose another COM name)";
    return false;
}

} // namespace

std::vector<SerialPortEntry> ListSerialPorts(const DeviceRoots& roots) {
    std::vector<SerialPortEntry> ports;
    std::set<std::string> listed;
    const fs::path byId = fs::path(roots.dev) / "serial/by-id";
    for (const std::string& name : Names(byId, AnyName)) {
        const std::string kernelName = fs::path(LinkTarget((byId / name).string())).filename().string();
        if (kernelName.empty()) {
            continue;
        }
        ports.push_back({(byId / name).string(), kernelName, UsbName(name)});
        listed.insert(kernelName);
    }
    const auto add = [&](bool (*wanted)(const std::string&), const char* kind) {
        for (const std::string& name : Names(roots.dev, wanted)) {
            if (listed.count(name) == 0) {
                const std::string product = UsbProduct(roots, name);
                ports.push_back({roots.dev + "/" + name, name, product.empty() ? kind : product});
            }
        }
    };
    add([](const std::string& name) { return IsTty(name, "ttyUSB"); }, "USB serial adapter");
    add([](const std::string& name) { return IsTty(name, "ttyACM"); }, "USB modem (CDC ACM)");
    for (const std::string& name : Names(roots.dev, [](const std::string& n) { return IsTty(n, "ttyS"); })) {
        if (HasUart(roots, name)) {
            ports.push_back({roots.dev + "/" + name, name, "Serial port (UART)"});
        }
    }
    return ports;
}

std::vector<SerialPortEntry> ListSerialPorts() {
    return ListSerialPorts(DeviceRoots{});
}

bool LinkComName(const std::string& directory, unsigned number, const std::string& target, std::string& error) {
    if (directory.empty() || number == 0 || number > 256 || target.empty()) {
        error = "no port-link folder, COM number or device";
        return false;
    }
    const std::string name = "com" + std::to_string(number);
    const std::string link = directory + "/" + name;
    const std::string note = NotePath(directory, name);
    if (!MakeTrustedDirectory(directory, error) || !MayReplace(link, note, target, error)) {
        return false;
    }
    // The note is there before the link, and the link replaces the old one in one step.
    const std::string fresh = link + ".new." + std::to_string(getpid());
    {
        std::ofstream file(note, std::ios::trunc);
        file << target << '\n';
    }
    if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " (" + std::strerror(errno) + ")";
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

unsigned ComNumberOf(const std::string& directory, const std::string& path) {
    std::error_code error;
    for (unsigned number = 1; number <= 256; ++number) {
        const fs::path link = fs::path(directory) / ("com" + std::to_string(number));
        if (fs::is_symlink(link, error) && fs::equivalent(link, path, error)) {
            return number;
        }
    }
    return 0;
}

} // namespace platform
