#include "platform/posix/device_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <functional>
#include <string>
#include <string_view>

namespace platform {
namespace {

constexpr unsigned kPtySlaveMajor = 136; // the terminal ends use majors 136 to 143
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kPtmxMajor = 5, kPtmxMinor = 2;

// Parses a whole decimal number; nothing for anything else.
std::optional<unsigned long> Number(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty() ? std::optional(value)
                                                                                     : std::nullopt;
}

class CDirectory {
public:
    explicit CDirectory(const std::string& path) : m_dir(opendir(path.c_str())) {}
    ~CDirectory() {
        if (m_dir != nullptr) {
            closedir(m_dir);
        }
    }
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;

    // Calls back with each entry name that is a number, until the callback says stop.
    void ForEachNumber(const std::function<bool(std::string_view)>& visit) const {
        while (m_dir != nullptr) {
            const dirent* entry = readdir(m_dir);
            if (entry == nullptr) {
                return;
            }
            const std::string_view name = entry->d_name;
            if (Number(name) && !visit(name)) {
                return;
            }
        }
    }

private:
    DIR* m_dir;
};

// The device a descriptor of a process refers to. Only descriptors of files in /dev are looked
// at, so that nothing touches a file system that might not answer.
std::optional<struct stat> DeviceOf(const std::string& descriptor) {
    std::array<char, 256> target{};
    const ssize_t size = readlink(descriptor.c_str(), target.data(), target.size() - 1);
    struct stat info {};
    if (size <= 0 || !std::string_view(target.data(), static_cast<std::size_t>(size)).starts_with("/dev/") ||
        stat(descriptor.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return std::nullopt;
    }
    return info;
}

// The pseudo-terminal number that a master descriptor serves, as the kernel reports it.
std::optional<unsigned long> MasterIndex(const std::string& fdinfo) {
    const int fd = open(fdinfo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::array<char, 1024> text{};
    const ssize_t size = read(fd, text.data(), text.size() - 1);
    close(fd);
    const std::string_view info(text.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
    constexpr std::string_view kKey = "tty-index:";
    const std::size_t at = info.find(kKey);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = info.substr(at + kKey.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return Number(rest.substr(0, rest.find('\n')));
}

bool SameDevice(const struct stat& a, const struct stat& b) {
    // Each pseudo-terminal file system numbers its terminals from 0: there the file system counts too.
    return a.st_rdev == b.st_rdev && (!PseudoTerminalIndex(a) || a.st_dev == b.st_dev);
}

struct Holding {
    bool device = false;
    bool master = false;
};

Holding WhatProcessHolds(const std::string& pid, const struct stat* device, std::optional<unsigned> index) {
    Holding holding;
    const std::string folder = "/proc/" + pid;
    CDirectory(folder + "/fd").ForEachNumber([&](std::string_view fd) {
        const std::optional<struct stat> info = DeviceOf(folder + "/fd/" + std::string(fd));
        if (!info) {
            return true;
        }
        if (device != nullptr && SameDevice(*info, *device)) {
            holding.device = true;
        } else if (index && info->st_rdev == makedev(kPtmxMajor, kPtmxMinor) &&
                   MasterIndex(folder + "/fdinfo/" + std::string(fd)) == *index) {
            holding.master = true;
        }
        return !holding.master;
    });
    return holding;
}

} // namespace

std::optional<unsigned> PseudoTerminalIndex(const struct stat& device) {
    const unsigned major = ::major(device.st_rdev);
    if (!S_ISCHR(device.st_mode) || major < kPtySlaveMajor || major >= kPtySlaveMajor + kPtySlaveMajors) {
        return std::nullopt;
    }
    return (major - kPtySlaveMajor) * 256U + ::minor(device.st_rdev);
}

bool HoldsPseudoTerminalMaster(pid_t pid, unsigned index) {
    return WhatProcessHolds(std::to_string(pid), nullptr, index).master;
}

bool HeldByAnotherProcess(const struct stat& device) {
    return OtherHolder(device).has_value();
}

std::optional<pid_t> OtherHolder(const struct stat& device) {
    const std::string self = std::to_string(getpid());
    const std::optional<unsigned> index = PseudoTerminalIndex(device);
    std::optional<pid_t> holder;
    CDirectory("/proc").ForEachNumber([&](std::string_view pid) {
        if (pid != self) {
            const Holding holding = WhatProcessHolds(std::string(pid), &device, index);
            if (holding.device && !holding.master) {
                holder = static_cast<pid_t>(*Number(pid));
            }
        }
        return !holder;
    });
    return holder;
}

std::string ProcessText(pid_t pid) {
    std::string text = "process " + std::to_string(pid);
    const int fd = open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    std::array<char, 64> name{};
    const ssize_t size = read(fd, name.data(), name.size() - 1);
    close(fd);
    const std::string_view comm(name.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
    const std::string_view trimmed = comm.substr(0, comm.find('\n'));
    return trimmed.empty() ? text : text + " (" + std::string(trimmed) + ")";
}

} // namespace platform
