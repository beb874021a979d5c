// The serial-device list on a made-up /dev and /sys, and COM-name links in a private folder.
#include "platform/port_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ScratchTree {
public:
    ScratchTree() { fs::create_directories(m_root); }
    ~ScratchTree() { fs::remove_all(m_root); }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    std::string Path(const std::string& relative) const { return (m_root / relative).string(); }
    void File(const std::string& relative, const std::string& text = {}) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative)) << text;
    }
    void Link(const std::string& relative, const std::string& target) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        fs::create_symlink(target, Path(relative));
    }

private:
    const fs::path m_root =
        fs::temp_directory_path() / ("tessary-ports-" + std::to_string(getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST(PortList, UsbAdaptersByIdFirstThenTheOtherUsbDevicesThenTheTtySWithAUart) {
    const ScratchTree tree;
    // /dev: an FTDI adapter with its by-id name, a second adapter and modems without, serial ports.
    tree.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyACM10", "ttyACM2", "ttyS0", "ttyS1", "ttyS4",
                             "ttyS10", "ttyUSBx", "ttyS", "tty0", "console"}) {
        tree.File(std::string("dev/") + name);
    }
    // /sys: the USB devices' product names some levels above the tty's device folder.
    tree.File("sys/devices/usb1/1-1/product", "Arduino Uno\n");
    tree.File("sys/devices/usb1/1-2/product", "CP2102 USB to UART Bridge Controller\n");
    fs::create_directories(tree.Path("sys/devices/usb1/1-1/1-1:1.0"));
    fs::create_directories(tree.Path("sys/devices/usb1/1-2/1-2:1.0/ttyUSB1"));
    tree.Link("sys/class/tty/ttyACM0/device", "../../../devices/usb1/1-1/1-1:1.0");
    tree.Link("sys/class/tty/ttyUSB1/device", "../../../devices/usb1/1-2/1-2:1.0/ttyUSB1");
    // ttyS0 has a 16550A, ttyS1 is a placeholder with no UART, ttyS4 a kernel without the type
    // attribute but a device behind it, ttyS10 neither.
    tree.File("sys/class/tty/ttyS0/type", "4\n");
    tree.File("sys/class/tty/ttyS1/type", "0\n");
    fs::create_directories(tree.Path("sys/class/tty/ttyS1/device"));
    fs::create_directories(tree.Path("sys/class/tty/ttyS4/device"));
    fs::create_directories(tree.Path("sys/class/tty/ttyS10"));

    const std::vector<platform::SerialPortEntry> ports =
        platform::ListSerialPorts(platform::DeviceRoots{tree.Path("dev"), tree.Path("sys")});
    struct Seen {
        std::string path, kernelName, description;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const auto& port : ports) {
        seen.push_back({port.path, port.kernelName, port.description});
    }
    const std::string dev = tree.Path("dev") + "/";
    const std::vector<Seen> expected = {
        {dev + "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0", "FTDI FT232R USB UART A50285BI"},
        {dev + "ttyUSB1", "ttyUSB1", "CP2102 USB to UART Bridge Controller"},
        {dev + "ttyACM0", "ttyACM0", "Arduino Uno"},
        {dev + "ttyACM2", "ttyACM2", "USB modem (CDC ACM)"},
        {dev + "ttyACM10", "ttyACM10", "USB modem (CDC ACM)"},
        {dev + "ttyS0", "ttyS0", "Serial port (UART)"},
        {dev + "ttyS4", "ttyS4", "Serial port (UART)"},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(seen[i] == expected[i])
            << i << ": " << seen[i].path << " | " << seen[i].kernelName << " | " << seen[i].description;
    }
}

TEST(PortList, AMachineWithoutSerialDevicesListsNone) {
    const ScratchTree tree;
    tree.File("dev/tty0");
    EXPECT_TRUE(platform::ListSerialPorts(platform::DeviceRoots{tree.Path("dev"), tree.Path("sys")}).empty());
}

class ComLinkTest : public ::testing::Test {
protected:
    std::string Target(const std::string& name) const {
        const std::string path = m_tree.Path("dev/" + name);
        if (!fs::exists(path)) {
            m_tree.File("dev/" + name);
        }
        return path;
    }
    std::string LinkOf(unsigned number) const {
        std::error_code error;
        return fs::read_symlink(m_directory + "/com" + std::to_string(number), error).string();
    }
    static unsigned Mode(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777U : 0U;
    }

    ScratchTree m_tree;
    const std::string m_directory = m_tree.Path("config/tessary/ports");
    std::string m_error;
};

TEST_F(ComLinkTest, AMissingFolderIsMadePrivateAndOurOwnLinkIsReplaced) {
    ASSERT_TRUE(platform::LinkComName(m_directory, 3, Target("ttyUSB0"), m_error)) << m_error;
    EXPECT_EQ(Mode(m_directory), 0700U);
    EXPECT_EQ(Mode(m_tree.Path("config/tessary")), 0700U);
    EXPECT_EQ(LinkOf(3), Target("ttyUSB0"));
    EXPECT_EQ(platform::ComNumberOf(m_directory, Target("ttyUSB0")), 3U);
    EXPECT_EQ(platform::ComNumberOf(m_directory, Target("ttyACM0")), 0U);

    ASSERT_TRUE(platform::LinkComName(m_directory, 3, Target("ttyACM0"), m_error)) << m_error;
    EXPECT_EQ(LinkOf(3), Target("ttyACM0"));
    EXPECT_EQ(platform::ComNumberOf(m_directory, Target("ttyACM0")), 3U);
    EXPECT_EQ(platform::ComNumberOf(m_directory, Target("ttyUSB0")), 0U);
}

TEST_F(ComLinkTest, TheUsersOwnLinksAndFilesAreLeftAlone) {
    fs::create_directories(m_directory);
    fs::permissions(m_tree.Path("config/tessary"), fs::perms::owner_all);
    fs::permissions(m_directory, fs::perms::owner_all);
    fs::create_symlink(Target("ttyS0"), m_directory + "/com4");
    m_tree.File("config/tessary/ports/com5", "notes");

    EXPECT_FALSE(platform::LinkComName(m_directory, 4, Target("ttyUSB0"), m_error));
    EXPECT_NE(m_error.find("left alone"), std::string::npos) << m_error;
    EXPECT_EQ(LinkOf(4), Target("ttyS0"));
    EXPECT_FALSE(platform::LinkComName(m_directory, 5, Target("ttyUSB0"), m_error));
    EXPECT_NE(m_error.find("not a link"), std::string::npos) << m_error;
    // The user's link already leading there is fine as it is.
    EXPECT_TRUE(platform::LinkComName(m_directory, 4, Target("ttyS0"), m_error)) << m_error;
    // A virtual device's link to a terminal that has gone is taken over.
    fs::create_symlink("/dev/pts/999999", m_directory + "/com6");
    EXPECT_TRUE(platform::LinkComName(m_directory, 6, Target("ttyUSB0"), m_error)) << m_error;
    EXPECT_EQ(LinkOf(6), Target("ttyUSB0"));
}

TEST_F(ComLinkTest, AFolderOthersMayWriteToIsRefused) {
    fs::create_directories(m_directory);
    for (const fs::perms open : {fs::perms::group_write, fs::perms::others_write}) {
        fs::permissions(m_directory, fs::perms::owner_all | open);
        EXPECT_FALSE(platform::LinkComName(m_directory, 3, Target("ttyUSB0"), m_error));
        EXPECT_NE(m_error.find("not yours alone"), std::string::npos) << m_error;
        EXPECT_EQ(LinkOf(3), "");
    }
    EXPECT_FALSE(platform::LinkComName(m_directory, 0, Target("ttyUSB0"), m_error)) << "no COM number";
}

} // namespace
