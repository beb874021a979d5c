// The Win32 application object under Wine (with an X display): a run off screen shows none of the
// program's windows, and the console's control events end every open dialog as Escape would, the
// console's close waiting until the run has written its outputs. The events are given to the
// handler the application object installs, from a thread of their own, as the console gives them.
#include "platform/framework/desktop.h"
#include "platform/framework/table_window.h"
#include "platform/framework/win_app.h"
#include "platform/win32/app_impl.h"
#include "platform/win32/dialog_impl.h"
#include "tests/win32/probed_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessary_test::CProbedBox;

// An application object whose run is the given work, as the program's is its main window.
class CTestApp : public platform::CWinApp {
public:
    CTestApp(bool offScreen, std::function<void()> run)
        : CWinApp("app-object-test", offScreen), m_run(std::move(run)) {}

protected:
    bool InitInstance() override {
        CWinApp::InitInstance();
        m_run();
        return false;
    }

private:
    std::function<void()> m_run;
};

class COneRow final : public platform::ITableSource {
public:
    Change Pending() const override { return {}; }
    void Accept(const Change&) override {}
    std::size_t RowCount() const override { return 1; }
    std::u16string Cell(std::size_t, std::size_t) const override { return u"cell"; }
    bool SaveCsv(const std::string&) const override { return true; }
};

// The modal loop shows a box the first time it finds its queue empty; a dozen ticks later it has
// long done so if it ever will.
constexpr int kTicksWatched = 12;

TEST(Win32OffScreen, NoWindowOfTheProgramShowsAndNothingWaitsForAnAnswer) {
    struct Case {
        const char* name;
        bool offScreen;
    };
    for (const Case c : {Case{"on screen", false}, Case{"off screen", true}}) {
        SCOPED_TRACE(c.name);
        bool boxShown = false;
        bool tableShown = false;
        int result = 0;
        std::string message;
        std::string savePath = "not asked";
        COneRow rows;
        platform::CTableWindow table(u"Rows", {u"Column"}, rows);
        CTestApp app(c.offScreen, [&] {
            int ticks = 0;
            CProbedBox box([&](CProbedBox& self) {
                boxShown = boxShown || IsWindowVisible(platform::win32::WindowOf(self)) != FALSE;
                if (++ticks == 1) {
                    table.Show(self);
                    tableShown = table.IsVisible();
                }
                if (ticks < kTicksWatched) {
                    return false;
                }
                if (c.offScreen) { // on screen, both would wait for somebody to answer them
                    testing::internal::CaptureStderr();
                    self.ShowMessage(u"Could not write Zeile-\u00e4-\u03c0.png");
                    message = testing::internal::GetCapturedStderr();
                    savePath = platform::AskSaveFileName(self, u"Save", u"PNG pictures (*.png)", u"panel.png");
                }
                self.EndDialog(platform::kIdOk);
                return true;
            });
            result = box.DoModal();
        });
        app.Run();
        EXPECT_EQ(result, platform::kIdOk);
        EXPECT_EQ(boxShown, !c.offScreen);
        EXPECT_EQ(tableShown, !c.offScreen);
        if (c.offScreen) {
            EXPECT_EQ(message, "tessary_win32_app_tests: Could not write Zeile-\xC3\xA4-\xCF\x80.png\n");
            EXPECT_EQ(savePath, "");
        }
    }
}

// Ctrl+C, Ctrl+Break and the console's close, each with a box open on top of another: both end as
// Escape would. A closing console ends the process when the handler returns, so the handler must
// not return before the run is over; after the first ending, a second Ctrl+C or Ctrl+Break goes on
// to the system's handler, which ends the process at once.
TEST(Win32ConsoleEvents, EndEveryOpenBoxAsEscapeWould) {
    struct Case {
        const char* name;
        DWORD event;
        bool waitsForTheRun;
    };
    for (const Case c : {Case{"Ctrl+C", CTRL_C_EVENT, false}, Case{"Ctrl+Break", CTRL_BREAK_EVENT, false},
                         Case{"console closed", CTRL_CLOSE_EVENT, true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> outputsWritten = false;
        std::atomic<bool> writtenWhenHandled = false;
        std::atomic<BOOL> handled = FALSE;
        BOOL secondHandled = TRUE;
        int innerResult = 0;
        int outerResult = 0;
        std::thread console;
        CTestApp app(false, [&] {
            CProbedBox outer([&](CProbedBox&) {
                CProbedBox inner([&](CProbedBox&) {
                    console = std::thread([&] {
                        handled = platform::win32::OnConsoleEvent(c.event);
                        writtenWhenHandled = outputsWritten.load();
                    });
                    return true;
                });
                innerResult = inner.DoModal();
                return true;
            });
            outerResult = outer.DoModal();
            secondHandled = platform::win32::OnConsoleEvent(CTRL_C_EVENT);
            // Writing the outputs takes its time; the closing console must wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            outputsWritten = true;
        });
        app.Run();
        if (console.joinable()) {
            console.join();
        }
        EXPECT_EQ(innerResult, platform::kIdCancel);
        EXPECT_EQ(outerResult, platform::kIdCancel);
        EXPECT_NE(handled.load(), FALSE);
        EXPECT_EQ(secondHandled, FALSE);
        if (c.waitsForTheRun) {
            EXPECT_TRUE(writtenWhenHandled.load());
        }
    }
}

} // namespace
