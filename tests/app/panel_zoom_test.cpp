// The panel's zoom on the offscreen window: the menu's items, each image pixel a block of whole
// device pixels on the screen, the window fitting the picture and the other controls staying put.
#include "app/panel_zoom.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/framework/test_application.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;
using platform::qt::WindowOf;

QImage Picture(const platform::DibImage& image) {
    return QImage(image.Bits().data(), image.Width(), image.Height(), static_cast<qsizetype>(image.Stride()),
                  QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

// Equal images, or where the first difference is.
::testing::AssertionResult SameImage(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << shown.width() << "x" << shown.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    }
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y)) {
                return ::testing::AssertionFailure() << "first difference at " << x << "," << y << ": " << std::hex
                                                     << shown.pixel(x, y) << " not " << expected.pixel(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// What the panel control shows on the screen, in device pixels.
QImage Shown(CTessaryDlg& dialog) {
    return ControlOf(dialog, IDC_PANEL)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class PanelZoomTest : public ::testing::Test {
protected:
    void Choose(int zoom) {
        const unsigned command = CPanelZoom::kFirstCommand + 0x10U * static_cast<unsigned>(zoom - 1);
        m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, command, 0});
    }
    std::string CheckedZoomItems() {
        std::string checked;
        for (const auto& item : m_dialog.GetSystemMenu()->Items()) {
            if (item.checked && item.text.starts_with(u"Zoom ")) {
                checked += std::string(item.text.begin(), item.text.end()) + ";";
            }
        }
        return checked;
    }

    const bool m_applicationReady = (Application(), true);
    CTessaryDlg m_dialog;
};

TEST_F(PanelZoomTest, EveryZoomShowsEachDotAsABlockAndTheWindowFitsThePicture) {
    RunModal(m_dialog, [this] {
        EXPECT_EQ(CheckedZoomItems(), "Zoom 1x;") << "an unscaled desktop starts at 1x";
        const QSize templateSize = WindowOf(m_dialog)->size();
        const QRect openPort = ControlOf(m_dialog, IDC_OPEN_PORT)->geometry();
        const QSize status = ControlOf(m_dialog, IDC_STATUS)->size();
        const QWidget& panel = *ControlOf(m_dialog, IDC_PANEL);
        for (const int zoom : {3, 2, 4, 1}) {
            SCOPED_TRACE(zoom);
            Choose(zoom);
            EXPECT_EQ(CheckedZoomItems(), "Zoom " + std::to_string(zoom) + "x;");
            const platform::DibImage& image = m_dialog.Renderer().PanelImage();
            EXPECT_EQ(panel.size(), QSize(image.Width() * zoom, image.Height() * zoom));
            EXPECT_TRUE(SameImage(Shown(m_dialog), Picture(ZoomedPicture(image, zoom))));
            const QSize window = WindowOf(m_dialog)->size();
            EXPECT_EQ(window.width(), std::max(templateSize.width(), panel.x() + panel.width() + panel.x()));
            EXPECT_EQ(window.height(), std::max(templateSize.height(), panel.y() + panel.height() + panel.x()));
            EXPECT_EQ(ControlOf(m_dialog, IDC_OPEN_PORT)->geometry(), openPort) << "the controls stay as they are";
            EXPECT_EQ(ControlOf(m_dialog, IDC_STATUS)->size(), status) << "only the panel is zoomed";
        }
        EXPECT_EQ(WindowOf(m_dialog)->size(), templateSize) << "back at 1x the window is the template's again";
    });
}

// Cells drawn while zoomed reach the screen zoomed, and a view switch keeps the zoom.
TEST_F(PanelZoomTest, DrawingAndViewSwitchesKeepTheZoom) {
    m_dialog.ChooseZoom(2);
    RunModal(m_dialog, [this] {
        EXPECT_EQ(CheckedZoomItems(), "Zoom 2x;");
        m_dialog.SendWindowMessage({platform::MessageKind::Command, IDC_TEST2}); // letters in every cell
        Pump(50);
        EXPECT_TRUE(SameImage(Shown(m_dialog), Picture(ZoomedPicture(m_dialog.Renderer().PanelImage(), 2))));

        m_dialog.SendWindowMessage(
            {platform::MessageKind::SysCommand, 0, CModuleView::kFirstSizeCommand + 0x70, 0}); // 20x4
        ASSERT_TRUE(m_dialog.ModuleView().IsModuleShown());
        const platform::DibImage& glass = m_dialog.ModuleView().Renderer().PanelImage();
        const QWidget& panel = *ControlOf(m_dialog, IDC_PANEL);
        EXPECT_EQ(panel.size(), QSize(glass.Width() * 2, glass.Height() * 2));
        EXPECT_EQ(WindowOf(m_dialog)->width(), panel.x() + panel.width() + panel.x());
        EXPECT_TRUE(SameImage(Shown(m_dialog), Picture(ZoomedPicture(glass, 2))));
    });
}

TEST(ZoomedPicture, RepeatsEachPixelIntoABlock) {
    platform::DibImage image = platform::DibImage::Create(3, 2);
    image.SetPixel(0, 0, {255, 0, 0});
    image.SetPixel(2, 1, {0, 0, 255});
    const platform::DibImage zoomed = ZoomedPicture(image, 3);
    ASSERT_EQ(zoomed.Width(), 9);
    ASSERT_EQ(zoomed.Height(), 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(zoomed.Pixel(x, y), image.Pixel(x / 3, y / 3)) << x << "," << y;
        }
    }
    EXPECT_EQ(ZoomedPicture(image, 1), image);
}

} // namespace
