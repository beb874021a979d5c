#include "res/resources.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <set>
#include <utility>

namespace {

TEST(IconInQt, EveryImageReadsAtItsSizeWithATransparentCornerAndOpaqueBlocks) {
    const auto bytes = TessaryResources().Find(platform::ResourceKind::Icon, 128);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), 13);
    std::multiset<int> sizes;
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << i << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), image.height());
        sizes.insert(image.width());
        const int s = image.width();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << s;
        EXPECT_EQ(qAlpha(image.pixel(s / 2, s / 4)), 255) << s; // the top block
        // The bottom left block is red, the bottom right one blue.
        const QRgb red = image.pixel(s / 8, s * 7 / 8), blue = image.pixel(s * 7 / 8, s * 7 / 8);
        EXPECT_GT(qRed(red), qBlue(red)) << s;
        EXPECT_GT(qBlue(blue), qRed(blue)) << s;
    }
    EXPECT_EQ(sizes, (std::multiset<int>{16, 16, 16, 24, 24, 24, 32, 32, 32, 48, 48, 48, 256}));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // enough for the image plugins, and needs no display
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
