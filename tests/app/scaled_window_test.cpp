// The main window on a desktop scaled to 125 %: text and controls scale, but the panel and status
// pictures show their own pixels, one image pixel on one device pixel.
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"
#include "tests/framework/test_application.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;
using platform::qt::WindowOf;

// Before the toolkit starts, which reads it once.
const bool kScaled = setenv("QT_SCALE_FACTOR", "1.25", 1) == 0;

QImage Picture(const platform::DibImage& image) {
    return QImage(image.Bits().data(), image.Width(), image.Height(), static_cast<qsizetype>(image.Stride()),
                  QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

// The part of a device-pixel rendering that the picture covers, from (x, y).
QImage Covered(const QImage& rendering, QPoint at, QSize size) {
    return rendering.copy(QRect(at, size)).convertToFormat(QImage::Format_RGB32);
}

TEST(ScaledWindowTest, PicturesShowTheirOwnPixelsOneToOne) {
    ASSERT_TRUE(kScaled);
    Application();
    CTessaryDlg dialog;
    RunModal(dialog, [&dialog] {
        dialog.SendWindowMessage({platform::MessageKind::Command, IDC_TEST2}); // letters in every cell
        QWidget* const panel = ControlOf(dialog, IDC_PANEL);
        ASSERT_DOUBLE_EQ(panel->devicePixelRatioF(), 1.25);
        const QImage expected = Picture(dialog.Renderer().PanelImage());
        EXPECT_EQ(panel->size(), QSize(424, 150)) << "529 x 187 device pixels, in logical units";
        const QImage grabbed = panel->grab().toImage();
        EXPECT_EQ(Covered(grabbed, {0, 0}, expected.size()), expected);

        // On the window as a whole, too, wherever the control's logical place falls.
        const QImage window = WindowOf(dialog)->grab().toImage();
        const QPointF at = QPointF(panel->pos()) * 1.25;
        EXPECT_EQ(Covered(window, QPoint(qRound(at.x()), qRound(at.y())), expected.size()), expected);

        QWidget* const status = ControlOf(dialog, IDC_STATUS);
        const QImage cross = Picture(TessaryResources().LoadBitmapResource(IDB_PORT_CLOSED));
        EXPECT_EQ(Covered(status->grab().toImage(), {0, 0}, cross.size()), cross);
    });
}

} // namespace
