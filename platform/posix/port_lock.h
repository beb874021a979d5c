#pragma once
// The serial lock files that Linux serial programs share: "LCK..name" in the lock folder, holding
// the owner's process id as ten right-aligned ASCII digits and a newline. A lock whose owner is
// gone is stale and may be taken.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// The lock-file names by which programs know a device, without the folder. Every convention
// agrees for a device directly in /dev ("LCK..ttyUSB0"). For one in a subfolder they differ:
// the base name ("LCK..3" for /dev/pts/3, the traditional rule), the path under /dev with '/'
// as ':' ("LCK..pts:3") or as '_' ("LCK..pts_3"). All of them are honoured and made.
std::vector<std::string> LockFileNames(const std::string& devicePath);

class CPortLock {
public:
    CPortLock() = default;
    ~CPortLock() { Release(); }
    CPortLock(CPortLock&& other) noexcept : m_made(std::move(other.m_made)) { other.m_made.clear(); }
    CPortLock& operator=(CPortLock&&) = delete;
    CPortLock(const CPortLock&) = delete;
    CPortLock& operator=(const CPortLock&) = delete;

    // False when another live process holds a lock on the device. Where the folder cannot be
    // written the existing locks are still honoured, and the device is used without one of ours.
    bool Acquire(const std::string& devicePath, const std::string& directory);
    // Removes the lock files this object made, as long as they are still ours.
    void Release();
    // After a refused Acquire: the lock file that refused it, and its owner (0 when unknown).
    const std::string& RefusingLock() const { return m_refusingLock; }
    pid_t RefusingOwner() const { return m_refusingOwner; }

private:
    bool Take(const std::string& lock, const std::string& ours);

    std::vector<std::string> m_made;
    std::string m_refusingLock;
    pid_t m_refusingOwner = 0;
};

} // namespace platform
