#pragma once
// What the run and window tests share: a host session as the device's bytes, a scratch folder, the
// panel the renderer draws for two rows, and pictures read back from PNG files.
#include "lcd/lcd_controller.h"
#include "link/recording_file.h"
#include "platform/dib_image.h"
#include "platform/window_services.h"
#include "render/panel_renderer.h"
#include "tests/support/expected_panel.h"
#include "tests/support/four_bit_host.h"
#include "tools/device/scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace keep_test {

using tessary_test::ExpectedPanel;
using tessary_test::NoWindow;

using tessary_test::kFourBitBottom;
using tessary_test::kFourBitTop;

// The 4-bit host's session, then a data read.
inline const std::string kFourBitHost = std::string(tessary_test::kFourBitSession) + "readdata 0x41\n";

// The bytes a device sends for the script after its acknowledgement.
inline std::vector<std::uint8_t> DeviceBytes(const std::string& script) {
    std::vector<DeviceStep> steps;
    std::string error;
    EXPECT_TRUE(ParseScript(script, steps, error)) << error;
    CFrameEncoder encoder;
    std::vector<std::uint8_t> bytes;
    for (const DeviceStep& step : steps) {
        EncodeStep(step, encoder, bytes);
    }
    return bytes;
}

// A recording file's contents as it plays: the header, if any, and the stream.
inline Recording ParsedRecording(const std::vector<std::uint8_t>& file) {
    Recording recording;
    std::string error;
    EXPECT_TRUE(ParseRecording(file, recording, error)) << error;
    return recording;
}

class ScratchFolder {
public:
    ScratchFolder() { std::filesystem::create_directories(m_path); }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return File(name);
    }
    std::vector<std::uint8_t> Read(const std::string& name) const {
        std::ifstream file(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    const std::filesystem::path m_path =
        std::filesystem::temp_directory_path() / ("tessary-keep-" + std::to_string(getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// True when the PNG file holds exactly the image's pixels at its size.
inline ::testing::AssertionResult PngShows(const std::string& path, const platform::DibImage& expected) {
    QImage image;
    if (!image.load(QString::fromStdString(path), "PNG")) {
        return ::testing::AssertionFailure() << "no PNG at " << path;
    }
    if (image.width() != expected.Width() || image.height() != expected.Height()) {
        return ::testing::AssertionFailure() << "size " << image.width() << "x" << image.height();
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const platform::Rgb want = expected.Pixel(x, y);
            if (qRed(pixel) != want.r || qGreen(pixel) != want.g || qBlue(pixel) != want.b) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace keep_test
