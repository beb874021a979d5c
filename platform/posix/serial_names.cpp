// Port names: COM names through the user's port-link directory, anything else as a path.

#include "platform/serial_device.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace platform {
namespace {

void AppendUtf8(std::string& out, char32_t code) {
    const auto unit = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (code < 0x80) {
        unit(code);
    } else if (code < 0x800) {
        unit(0xC0 | (code >> 6));
        unit(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        unit(0xE0 | (code >> 12));
        unit(0x80 | ((code >> 6) & 0x3F));
        unit(0x80 | (code & 0x3F));
    } else {
        unit(0xF0 | (code >> 18));
        unit(0x80 | ((code >> 12) & 0x3F));
        unit(0x80 | ((code >> 6) & 0x3F));
        unit(0x80 | (code & 0x3F));
    }
}

// A path cannot hold NUL, and a lone surrogate names no file: both give nothing.
std::optional<std::string> ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return std::nullopt;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00U));
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

// A link directory that someone else could write to could point a COM name anywhere.
bool IsTrustedDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string PortLinkDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            return {};
        }
        base = home + "/.config";
    }
    return base + "/tessary/ports";
}

std::string ResolvePortName(std::u16string_view name) {
    const std::optional<std::string> path = ToUtf8(name);
    if (!path || path->empty()) {
        return {};
    }
    const unsigned number = ComPortNumber(name);
    if (number == 0) {
        return *path;
    }
    const std::string directory = PortLinkDirectory();
    if (IsTrustedDirectory(directory)) {
        std::string link = directory + "/com" + std::to_string(number);
        struct stat info {};
        if (lstat(link.c_str(), &info) == 0) {
            return link;
        }
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

} // namespace platform
