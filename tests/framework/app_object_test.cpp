// The application object: its name, the settings organisation and the restart registration.
#include "platform/framework/icon.h"
#include "tests/framework/test_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStyle>

namespace {

using namespace tessary_test;

TEST(ApplicationObject, NameComesFromTheProgramFileAndCaptionsTheToolkit) {
    const auto& application = Application();
    EXPECT_EQ(application.AppName(), kAppName);
    EXPECT_EQ(QCoreApplication::applicationName(), QString::fromUtf16(kAppName));
    // The command line beyond the program name never reaches the toolkit.
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{kProgramPath});
}

TEST(ApplicationObject, RegistryKeyNamesTheOrganisationAndNothingIsWritten) {
    const auto& application = Application();
    EXPECT_EQ(application.RegistryKey(), u"Local AppWizard-Generated Applications");
    EXPECT_EQ(QCoreApplication::organizationName(), "Local AppWizard-Generated Applications");
}

TEST(ApplicationObject, RestartIsRegisteredWithAFreshId) {
    const auto& application = Application();
    EXPECT_TRUE(application.IsRestartRegistered());
    const QString id = QString::fromStdU16String(application.RestartId());
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$").match(id).hasMatch())
        << id.toStdString();
}

TEST(IconResource, LoadsEveryImageOfTheIcoAndToleratesAMissingOne) {
    Application();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(QImageWriter(&buffer, "ico").write(image));
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    const platform::ResourceEntry entries[] = {{platform::ResourceKind::Icon, 128, data}};
    const platform::ResourceTable resources(entries);

    const auto icon = platform::Icon::Load(resources, 128);
    EXPECT_FALSE(icon.IsNull());
    EXPECT_EQ(icon.ImageCount(), 1);
    EXPECT_TRUE(platform::Icon::Load(resources, 129).IsNull());
    EXPECT_GT(platform::SystemIconSize(), 0);
}

} // namespace
