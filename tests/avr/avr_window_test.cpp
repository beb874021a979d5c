// tessary --avr in the real main window, offscreen: the simulated board on its pseudo-terminal,
// the panel, and the transfer log's Timing column filled with the board's findings.
#include "app/capture_keeper.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "tests/framework/test_application.h"
#include "tests/support/expected_panel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>

namespace {

using namespace tessary_test;

QWidget* LogWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == "Transfer Log" && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

QString Cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

} // namespace

// The driver that waits 100 us after clear display: the window shows the text, and the log marks
// the transfer that came while the controller was still busy.
TEST(AvrWindow, PanelAndTimingColumn) {
    Application();
    CommandLineOptions options;
    options.avr = std::string(TESSARY_TEST_FIRMWARE_DIR) + "/tessary_fw_short_wait_4bit.elf";
    options.noBox = true;
    CTessaryDlg dialog;
    dialog.Keeper().SetOptions(options);
    const platform::DibImage expected = ExpectedPanel("hello, world!", "");
    RunModal(dialog, [&] {
        ASSERT_TRUE(PumpUntil([&] { return dialog.Renderer().PanelImage() == expected; }, 20'000));
        ASSERT_GT(dialog.TimingMarks().MarkedTransfers(), 0U);
        dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CCaptureKeeper::kIdTransferLog, 0});
        QWidget* const window = LogWindow();
        ASSERT_NE(window, nullptr);
        const QAbstractItemModel& model = *window->findChild<QTreeView*>()->model();
        int marked = -1;
        for (int row = 0; row < model.rowCount() && marked < 0; ++row) {
            marked = Cell(model, row, 5).isEmpty() ? -1 : row;
        }
        ASSERT_GE(marked, 1);
        EXPECT_TRUE(Cell(model, marked, 5).startsWith("transfer while busy")) << Cell(model, marked, 5).toStdString();
        EXPECT_EQ(Cell(model, marked - 1, 4), "Clear display");
        EXPECT_TRUE(Cell(model, marked, 4).startsWith("Entry mode set")) << Cell(model, marked, 4).toStdString();
    });
}
