// The icons a desktop shows for the installed program against the window's own compiled-in icon.
#include "res/resources.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

namespace {

QByteArray IconBytes() {
    const auto bytes = TessaryResources().Find(platform::ResourceKind::Icon, 128);
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

std::uint32_t LittleEndianAt(const QByteArray& bytes, qsizetype at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// A 32-bit image stored as a DIB: a 40-byte header, then BGRA rows, bottom row first. Read by hand so
// that no reader's handling of the mask or of premultiplied alpha comes in between.
QImage TrueColourDib(const QByteArray& ico, qsizetype headerAt, int size) {
    const qsizetype pixels = headerAt + 40;
    if (pixels + static_cast<qsizetype>(size) * size * 4 > ico.size()) {
        return {};
    }
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const qsizetype at = pixels + (static_cast<qsizetype>(size - 1 - y) * size + x) * 4;
            image.setPixel(x, y, LittleEndianAt(ico, at, 4)); // BGRA in memory is ARGB as a number
        }
    }
    return image;
}

// The .ico's 32-bit image of `size` pixels; the 256-pixel one is stored as a PNG.
QImage StoredTrueColourImage(const QByteArray& ico, int size) {
    const auto count = static_cast<qsizetype>(LittleEndianAt(ico, 4, 2));
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const int width = static_cast<unsigned char>(ico[entry]);
        if ((width == 0 ? 256 : width) != size || LittleEndianAt(ico, entry + 6, 2) != 32) {
            continue;
        }
        const auto at = static_cast<qsizetype>(LittleEndianAt(ico, entry + 12, 4));
        const auto length = static_cast<qsizetype>(LittleEndianAt(ico, entry + 8, 4));
        if (ico.mid(at, 4) == QByteArray("\x89PNG")) {
            return QImage::fromData(ico.mid(at, length), "png").convertToFormat(QImage::Format_ARGB32);
        }
        return TrueColourDib(ico, at, size);
    }
    return {};
}

QImage LoadInstalledIcon(int size) {
    const std::string path = std::string(TESSARY_INSTALL_PREFIX) + "/share/icons/hicolor/" + std::to_string(size) +
                             "x" + std::to_string(size) + "/apps/tessary.png";
    return QImage(QString::fromStdString(path), "png").convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels that differ; transparent pixels match whatever colour they carry.
int DifferingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool bothClear = qAlpha(p) == 0 && qAlpha(q) == 0;
            differing += (p != q && !bothClear) ? 1 : 0;
        }
    }
    return differing;
}

class InstalledIcon : public testing::TestWithParam<int> {};

TEST_P(InstalledIcon, IsTheCompiledInIconsTrueColourImagePixelForPixel) {
    const int size = GetParam();
    const QImage installed = LoadInstalledIcon(size);
    const QImage window = StoredTrueColourImage(IconBytes(), size);
    ASSERT_FALSE(installed.isNull()) << "no readable PNG at " << size << " px";
    ASSERT_FALSE(window.isNull()) << "the compiled-in icon has no 32-bit image at " << size << " px";
    ASSERT_EQ(installed.size(), window.size());
    EXPECT_EQ(DifferingPixels(installed, window), 0) << size << " px";
    // Not a blank picture: a transparent corner and an opaque top block.
    EXPECT_EQ(qAlpha(installed.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(installed.pixel(size / 2, size / 4)), 255);
}

INSTANTIATE_TEST_SUITE_P(EverySize, InstalledIcon, testing::Values(16, 24, 32, 48, 256),
                         [](const testing::TestParamInfo<int>& param) { return std::to_string(param.param) + "px"; });

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // enough for the image plugins, and needs no display
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
