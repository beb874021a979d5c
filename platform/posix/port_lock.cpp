#include "platform/posix/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

constexpr int kAttempts = 3;
// A lock file without a process id may be one that its owner is still writing.
constexpr std::time_t kUnreadableGraceSeconds = 10;

std::string ContentFor(pid_t pid) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(pid));
    return text.data();
}

bool Alive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

enum class Owner { None, Us, Other, Stale };

// Who holds a lock file: its process id in ASCII, spaces around it allowed. ownerPid gets the
// process id read, where one was.
Owner OwnerOf(const std::string& lock, pid_t* ownerPid = nullptr) {
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return errno == ENOENT ? Owner::None : Owner::Other;
    }
    std::array<char, 64> text{};
    const ssize_t size = read(fd, text.data(), text.size() - 1);
    struct stat info {};
    const bool young = fstat(fd, &info) == 0 && std::time(nullptr) - info.st_mtime < kUnreadableGraceSeconds;
    close(fd);
    long pid = 0;
    if (size <= 0 || std::sscanf(text.data(), "%ld", &pid) != 1 || pid <= 0) {
        return young ? Owner::Other : Owner::Stale;
    }
    if (ownerPid != nullptr) {
        *ownerPid = static_cast<pid_t>(pid);
    }
    if (pid == getpid()) {
        return Owner::Us;
    }
    return Alive(static_cast<pid_t>(pid)) ? Owner::Other : Owner::Stale;
}

// A file with our process id, made whole before it is linked under a lock name.
std::string MakeOwnFile(const std::string& directory) {
    std::string path = directory + "/.tessary-lock." + std::to_string(getpid());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return {};
    }
    const std::string content = ContentFor(getpid());
    const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    fchmod(fd, 0644); // others must read it whatever our umask
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

} // namespace

std::vector<std::string> LockFileNames(const std::string& devicePath) {
    const std::string base = devicePath.substr(devicePath.rfind('/') + 1);
    std::vector<std::string> names = {"LCK.." + base};
    constexpr std::string_view kDev = "/dev/";
    if (devicePath.starts_with(kDev) && devicePath.find('/', kDev.size()) != std::string::npos) {
        std::string colons = devicePath.substr(kDev.size());
        std::string underscores = colons;
        std::replace(colons.begin(), colons.end(), '/', ':');
        std::replace(underscores.begin(), underscores.end(), '/', '_');
        names.push_back("LCK.." + colons);
        names.push_back("LCK.." + underscores);
    }
    return names;
}

bool CPortLock::Acquire(const std::string& devicePath, const std::string& directory) {
    Release();
    m_refusingLock.clear();
    m_refusingOwner = 0;
    const std::string ours = MakeOwnFile(directory);
    bool free = true;
    for (const std::string& name : LockFileNames(devicePath)) {
        free = free && Take(std::string(directory).append("/").append(name), ours);
    }
    if (!ours.empty()) {
        unlink(ours.c_str());
    }
    if (!free) {
        Release();
    }
    return free;
}

// Links our file under the lock name, after taking away a stale lock. Without a file of ours the
// lock can only be checked.
bool CPortLock::Take(const std::string& lock, const std::string& ours) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!ours.empty() && link(ours.c_str(), lock.c_str()) == 0) {
            m_made.push_back(lock);
            return true;
        }
        if (!ours.empty() && errno != EEXIST) {
            return true; // the folder takes no new names: nothing to lock with
        }
        pid_t owner = 0;
        switch (OwnerOf(lock, &owner)) {
        case Owner::Other:
            m_refusingLock = lock;
            m_refusingOwner = owner;
            return false;
        case Owner::None:
            break;
        case Owner::Us:
        case Owner::Stale:
            if (unlink(lock.c_str()) != 0 && errno != ENOENT) {
                return true; // stale, but ours to leave: the owner is gone all the same
            }
            break;
        }
        if (ours.empty()) {
            return true;
        }
    }
    m_refusingLock = lock;
    return false; // another program keeps taking it as we go
}

void CPortLock::Release() {
    for (const std::string& lock : m_made) {
        if (OwnerOf(lock) == Owner::Us) {
            unlink(lock.c_str());
        }
    }
    m_made.clear();
}

} // namespace platform
