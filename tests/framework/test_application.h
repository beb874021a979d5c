#pragma once
// The one application object of a test program, made before the first test. Its file name gives the
// application name that captions message boxes.
#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace tessary_test {

inline constexpr const char* kProgramPath = "/opt/tessary-test/bin/renamed-tessary.bin";
inline constexpr const char16_t* kAppName = u"renamed-tessary";

class TestApplication : public platform::CWinApp {
public:
    TestApplication() : CWinApp(kProgramPath) { m_restartManagerSupportFlags = kRestartFlag; }

protected:
    bool InitInstance() override {
        CWinApp::InitInstance();
        SetRegistryKey(u"Local AppWizard-Generated Applications");
        SetNativeVisualStyle();
        return false; // no loop of the application's own: the tests run their dialogs themselves
    }
};

// The application lives from before the first test to after the last, and ends before the
// toolkit's own statics do (an application object destroyed at exit would outlive them).
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_application = std::make_unique<TestApplication>();
        m_application->Run();
    }
    void TearDown() override { m_application.reset(); }
    TestApplication& Get() { return *m_application; }

private:
    std::unique_ptr<TestApplication> m_application;
};

inline ApplicationEnvironment* const kApplicationEnvironment =
    static_cast<ApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

inline TestApplication& Application() {
    return kApplicationEnvironment->Get();
}

// Lets the event loop run for a while (timers fire, windows paint).
inline void Pump(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the event loop run until done() holds or the generous deadline passes (a loaded machine
// may run timers late); returns done()'s last answer.
inline bool PumpUntil(const std::function<bool()>& done, int deadlineMs = 5000) {
    for (int waited = 0; !done() && waited < deadlineMs; waited += 10) {
        Pump(10);
    }
    return done();
}

// Runs body from inside the dialog's modal loop, then cancels the dialog if body did not end it.
template <class Dialog> int RunModal(Dialog& dialog, std::function<void()> body) {
    QTimer::singleShot(0, [&dialog, body = std::move(body)] {
        body();
        if (dialog.HasWindow() && platform::qt::WindowOf(dialog)->isVisible()) {
            dialog.EndDialog(2);
        }
    });
    return dialog.DoModal();
}

} // namespace tessary_test
