#pragma once
// Which other processes hold a device open, from /proc. Only the processes whose descriptors we
// may see are looked at (all of them for root, our own user's otherwise).

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

// The number N of a pseudo-terminal's terminal end /dev/pts/N, from its device numbers.
std::optional<unsigned> PseudoTerminalIndex(const struct stat& device);

// Whether the process holds the master side of pseudo-terminal N.
bool HoldsPseudoTerminalMaster(pid_t pid, unsigned index);

// Whether a process other than this one holds the device open. A process that holds the master
// side of a pseudo-terminal is the device at its other end, not a rival, and may hold the
// terminal end too.
bool HeldByAnotherProcess(const struct stat& device);
// The first such process found, for telling the user who holds it.
std::optional<pid_t> OtherHolder(const struct stat& device);

// "process 1234 (minicom)", or without the name where it cannot be read.
std::string ProcessText(pid_t pid);

} // namespace platform
