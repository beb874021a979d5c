// The main window on a desktop scaled to 200 %: the panel starts at zoom 2, so it has the size of
// the controls around it, and each of its pixels is a 2 x 2 block of device pixels.
#include "app/panel_zoom.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/framework/test_application.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;

// Before the toolkit starts, which reads it once.
const bool kScaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

QImage Picture(const platform::DibImage& image) {
    return QImage(image.Bits().data(), image.Width(), image.Height(), static_cast<qsizetype>(image.Stride()),
                  QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

TEST(ZoomedDesktopTest, ThePanelStartsAtTheDesktopsWholeScale) {
    ASSERT_TRUE(kScaled);
    Application();
    CTessaryDlg dialog;
    RunModal(dialog, [&dialog] {
        EXPECT_EQ(dialog.PanelZoom().Zoom(), 2);
        QWidget* const panel = ControlOf(dialog, IDC_PANEL);
        const platform::DibImage& image = dialog.Renderer().PanelImage();
        EXPECT_EQ(panel->size(), QSize(image.Width(), image.Height())) << "logical units: as large as at 100 %";
        const QImage grabbed = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(grabbed, Picture(ZoomedPicture(image, 2)));

        dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CPanelZoom::kFirstCommand, 0}); // 1x
        EXPECT_EQ(dialog.PanelZoom().Zoom(), 1);
        const QImage oneToOne = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(oneToOne.copy(0, 0, image.Width(), image.Height()), Picture(image)) << "1x: one to one again";
    });
}

// A command-line zoom wins over the desktop's scale.
TEST(ZoomedDesktopTest, AChosenZoomWinsOverTheScale) {
    Application();
    CTessaryDlg dialog;
    dialog.ChooseZoom(3);
    RunModal(dialog, [&dialog] {
        EXPECT_EQ(dialog.PanelZoom().Zoom(), 3);
        const platform::DibImage& image = dialog.Renderer().PanelImage();
        const QImage grabbed = ControlOf(dialog, IDC_PANEL)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = Picture(ZoomedPicture(image, 3));
        // 1587 device pixels are 793.5 logical ones: the control rounds up, the picture covers the rest.
        EXPECT_EQ(grabbed.copy(0, 0, expected.width(), expected.height()), expected);
    });
}

} // namespace
