// Exclusive open against other programs: serial lock files, processes that hold the device
// without a lock, and the exclusivity of a holder that a refused open must leave alone.

#include "link/serial_port.h"
#include "platform/posix/port_lock.h"
#include "tests/serial/pseudo_terminal.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using platform::SerialHandle;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string LockContent(pid_t pid) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(pid));
    return text.data();
}

// A process id that no process has: a child that has ended and been reaped.
pid_t DeadProcessId() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// "process N (name)" as /proc names a forked copy of this test program.
std::string ProcessOfThisProgram(pid_t pid) {
    std::string name = ReadText("/proc/self/comm");
    name = name.substr(0, name.find('\n'));
    return "process " + std::to_string(pid) + " (" + name + ")";
}

std::string ProcessOfParent() {
    std::string name = ReadText("/proc/" + std::to_string(getppid()) + "/comm");
    return "process " + std::to_string(getppid()) + " (" + name.substr(0, name.find('\n')) + ")";
}

// Another program, in a process of its own that holds what `hold` opened until it is ended. It
// starts with none of our descriptors, and reports on a pipe what it wants us to know.
class OtherProgram {
public:
    template <typename Hold> explicit OtherProgram(Hold hold) {
        int report[2] = {-1, -1};
        if (pipe(report) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(report[1], 3);
            close_range(4, ~0U, 0);
            const std::string said = hold();
            [[maybe_unused]] const ssize_t put = write(3, said.data(), said.size());
            close(3);
            pause();
            _exit(0);
        }
        close(report[1]);
        std::array<char, 256> text{};
        const ssize_t got = m_pid > 0 ? read(report[0], text.data(), text.size() - 1) : -1;
        m_said = got > 0 ? std::string(text.data(), static_cast<std::size_t>(got)) : std::string{};
        close(report[0]);
    }
    ~OtherProgram() { End(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    const std::string& Said() const { return m_said; }
    void End() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    std::string m_said;
};

TEST(LockFileNames, EveryConventionForADeviceInASubfolder) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(platform::LockFileNames("/dev/ttyUSB0"), Names{"LCK..ttyUSB0"});
    EXPECT_EQ(platform::LockFileNames("/dev/ttyS1"), Names{"LCK..ttyS1"});
    EXPECT_EQ(platform::LockFileNames("/dev/pts/3"), (Names{"LCK..3", "LCK..pts:3", "LCK..pts_3"}));
    EXPECT_EQ(platform::LockFileNames("/tmp/ports/ttyV0"), Names{"LCK..ttyV0"});
}

class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("h3-locks-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        m_options.lockDirectory = m_folder.string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    SerialHandle Open() const { return SerialHandle::OpenDevice(m_device.Name(), m_options); }
    std::vector<std::filesystem::path> Locks() const {
        std::vector<std::filesystem::path> locks;
        for (const std::string& name : platform::LockFileNames(m_device.Path())) {
            locks.push_back(m_folder / name);
        }
        return locks;
    }

    std::filesystem::path m_folder;
    platform::SerialOpenOptions m_options;
    PseudoTerminal m_device;
};

TEST_F(LockFileTest, AnOpenHoldsLocksUnderEveryNameUntilItCloses) {
    SerialHandle handle = Open();
    ASSERT_TRUE(handle.IsValid());
    for (const std::filesystem::path& lock : Locks()) {
        SCOPED_TRACE(lock);
        EXPECT_EQ(ReadText(lock), LockContent(getpid()));
        struct stat info {};
        ASSERT_EQ(stat(lock.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644U); // others must read it
    }
    handle.CloseHandle();
    for (const std::filesystem::path& lock : Locks()) {
        EXPECT_FALSE(std::filesystem::exists(lock)) << lock;
    }
}

TEST_F(LockFileTest, ALockOfALiveProcessUnderAnyNameRefusesTheOpen) {
    for (const std::filesystem::path& lock : Locks()) {
        SCOPED_TRACE(lock);
        std::ofstream(lock) << LockContent(getppid());
        EXPECT_FALSE(Open().IsValid());
        EXPECT_EQ(ReadText(lock), LockContent(getppid())); // left to its owner
        for (const std::filesystem::path& other : Locks()) {
            EXPECT_EQ(std::filesystem::exists(other), other == lock) << "none of ours stays behind";
        }
        std::filesystem::remove(lock);
    }
    EXPECT_TRUE(Open().IsValid());
}

// The user learns who holds the lock, and which lock file it is.
TEST_F(LockFileTest, ARefusalByALockNamesItsOwnerAndTheFile) {
    const std::filesystem::path lock = Locks()[1];
    std::ofstream(lock) << LockContent(getppid());
    CSerialPort port;
    port.SetOpenOptions(m_options);
    EXPECT_EQ(port.Open(m_device.Name()), SerialOpenResult::DeviceOpenFailed);
    EXPECT_EQ(port.Where(), m_device.Path());
    EXPECT_EQ(port.OpenFailure(),
              "held by another program: " + ProcessOfParent() + " (lock file " + lock.string() + ")");
}

TEST_F(LockFileTest, StaleLocksAreTakenOver) {
    const std::vector<std::filesystem::path> locks = Locks();
    std::ofstream(locks[0]) << LockContent(DeadProcessId());
    std::ofstream(locks[1]) << "garbage\n";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(locks[1], old); // long past the time its owner had to write it
    SerialHandle handle = Open();
    ASSERT_TRUE(handle.IsValid());
    for (const std::filesystem::path& lock : locks) {
        EXPECT_EQ(ReadText(lock), LockContent(getpid())) << lock;
    }
}

TEST_F(LockFileTest, ALockFileStillBeingWrittenCountsAsHeld) {
    const std::ofstream created(Locks()[0]); // created, its process id not written yet
    EXPECT_FALSE(Open().IsValid());
}

// Runs the check as a user who may not write to the lock folder: in a child process that gives up
// root where the test runs as root, here otherwise. True when the check held.
bool AsAnotherUser(const std::function<bool()>& check) {
    if (geteuid() != 0) {
        return check();
    }
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        _exit(setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LockFileTest, AFolderThatCannotBeWrittenStillHasItsLocksHonoured) {
    chmod(m_device.Path().c_str(), 0666); // the other user may open the terminal itself
    const std::filesystem::path lock = Locks()[1];
    std::ofstream(lock) << LockContent(getpid());
    chmod(m_folder.c_str(), 0555);
    EXPECT_TRUE(AsAnotherUser([this] { return !Open().IsValid(); })) << "a live owner's lock refuses the open";
    chmod(m_folder.c_str(), 0755);
    std::filesystem::remove(lock);
    chmod(m_folder.c_str(), 0555);
    EXPECT_TRUE(AsAnotherUser([this] { return Open().IsValid(); })) << "no lock, and none can be made: it opens";
    chmod(m_folder.c_str(), 0755);
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
}

// Serial devices belong to the group dialout: a refused open says so and how to join it.
// A device of another group than dialout (a terminal's is tty, or root in a container) says so.
TEST_F(LockFileTest, PermissionDeniedSaysHowToJoinTheDialoutGroup) {
    const group* dialout = getgrnam("dialout");
    const gid_t dialoutId = dialout != nullptr ? dialout->gr_gid : 0;
    for (const bool ofDialout : {false, true}) {
        SCOPED_TRACE(ofDialout ? "a device of the group dialout" : "a device of another group");
        if (ofDialout &&
            (dialout == nullptr || chown(m_device.Path().c_str(), static_cast<uid_t>(-1), dialoutId) != 0)) {
            continue; // only root may give the terminal to dialout
        }
        struct stat info {};
        ASSERT_EQ(stat(m_device.Path().c_str(), &info), 0);
        const group* owner = getgrgid(info.st_gid);
        ASSERT_NE(owner, nullptr);
        const std::string other = ofDialout ? "" : "the device's group is " + std::string(owner->gr_name) + "; ";
        ASSERT_EQ(ofDialout, dialout != nullptr && info.st_gid == dialoutId);
        const std::string expected = "permission denied (" + other +
                                     "serial devices belong to the group dialout: add yourself once with sudo "
                                     "usermod -aG dialout \"$USER\" and log in again)";
        chmod(m_device.Path().c_str(), 0);
        EXPECT_TRUE(AsAnotherUser([this, &expected] {
            CSerialPort port;
            port.SetOpenOptions(m_options);
            return port.Open(m_device.Name()) == SerialOpenResult::DeviceOpenFailed && port.OpenFailure() == expected;
        }));
    }
}

TEST(LockFolder, TheSystemLockFolderIsUsedByDefault) {
    if (access("/var/lock", W_OK) != 0) {
        GTEST_SKIP() << "the system lock folder is not writable here";
    }
    PseudoTerminal device;
    CSerialPort port;
    ASSERT_EQ(port.Open(device.Name()), SerialOpenResult::Opened);
    const std::filesystem::path lock = "/var/lock/" + platform::LockFileNames(device.Path())[1];
    EXPECT_EQ(ReadText(lock), LockContent(getpid()));
    port.Close();
    EXPECT_FALSE(std::filesystem::exists(lock));
}

class OtherHolderTest : public ::testing::Test {
protected:
    PseudoTerminal m_device;
    CSerialPort m_port;
};

TEST_F(OtherHolderTest, ADeviceThatAnotherProgramHoldsWithoutALockIsRefused) {
    const std::string path = m_device.Path();
    OtherProgram terminalProgram([&path] {
        return open(path.c_str(), O_RDWR | O_NOCTTY) >= 0 ? std::to_string(getpid()) : std::string("failed");
    });
    ASSERT_NE(terminalProgram.Said(), "failed");
    EXPECT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::DeviceOpenFailed);
    EXPECT_EQ(m_port.OpenFailure(),
              "held by another program: " + ProcessOfThisProgram(std::stoi(terminalProgram.Said())));
    terminalProgram.End();
    EXPECT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
}

// A virtual device holds the master side and, to keep the line up, the terminal end as well.
TEST_F(OtherHolderTest, TheProgramAtTheMasterEndIsTheDeviceAndNoRival) {
    OtherProgram virtualDevice([] {
        int master = -1, terminal = -1;
        std::array<char, 128> name{};
        return openpty(&master, &terminal, name.data(), nullptr, nullptr) == 0 ? std::string(name.data()) : "";
    });
    const std::string path = virtualDevice.Said();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(m_port.Open(std::u16string(path.begin(), path.end())), SerialOpenResult::Opened);
}

TEST_F(OtherHolderTest, ARefusedOpenLeavesTheHoldersExclusivityInPlace) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    ASSERT_TRUE(m_device.Exclusive());
    CSerialPort second;
    EXPECT_EQ(second.Open(m_device.Name()), SerialOpenResult::DeviceOpenFailed);
    EXPECT_EQ(second.OpenFailure(), "held by another open of it (in this program, or in a program we may not look at)");
    EXPECT_FALSE(SerialHandle::OpenDevice(m_device.Name()).IsValid());
    EXPECT_TRUE(m_device.Exclusive());
    m_port.Close();
    EXPECT_FALSE(m_device.Exclusive()); // the holder clears its own on the way out
}

} // namespace
