// tessary-showcase OUTPUT.png [PORT [SECONDS]]
// Opens PORT (default "Com2") in the real main window, connects, closes "Connected.", lets the
// capture run for SECONDS (default 4), then writes a picture of the window and ends.
#include "app/tessary_dlg.h"
#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Drives one dialog session from timers: InitInstance blocks in DoModal while Drive presses the
// buttons and AnswerBoxes clears message boxes. The two share only m_connected, and main reads the
// outcome through Succeeded once Run returns.
class Showcase final : public platform::CWinApp {
public:
    Showcase(const char* program, QString output, QString port, int seconds)
        : CWinApp(program), m_output(std::move(output)), m_port(std::move(port)), m_seconds(seconds) {}
    bool Succeeded() const { return m_succeeded; }

protected:
    bool InitInstance() override {
        CWinApp::InitInstance();
        SetNativeVisualStyle();
        CTessaryDlg dialog;
        QTimer boxes;
        // Polling from a timer lets a box be answered even while Drive is still inside the click
        // that raised it, since a modal box runs its own event loop. It must start before DoModal,
        // which blocks.
        QObject::connect(&boxes, &QTimer::timeout, [this] { AnswerBoxes(); });
        boxes.start(50);
        // A zero delay queues Drive until an event loop runs, so it acts on the dialog from inside
        // DoModal.
        QTimer::singleShot(0, [this, &dialog] { Drive(dialog); });
        dialog.DoModal();
        return false;
    }

private:
    void Click(CTessaryDlg& dialog, int id) {
        qobject_cast<QPushButton*>(platform::qt::ControlOf(dialog, id))->click();
    }

    void Drive(CTessaryDlg& dialog) {
        // Sets the edit text rather than selecting an entry, so the port need not be in the list.
        qobject_cast<QComboBox*>(platform::qt::ControlOf(dialog, IDC_PORT_NAME))->lineEdit()->setText(m_port);
        Click(dialog, IDC_OPEN_PORT);
        if (!dialog.IsPortOpen()) {
            // m_succeeded stays false here, so main returns 1.
            dialog.EndDialog(platform::kIdCancel);
            return;
        }
        Click(dialog, IDC_CONNECT_BEGIN);
        // Counts from the return of the connect click; 3 seconds gives 3000 ms.
        QTimer::singleShot(m_seconds * 1000, [this, &dialog] {
            // Without a "Connected." box no picture is written, and a failed save also counts as
            // failure.
            m_succeeded = m_connected && platform::qt::WindowOf(dialog)->grab().save(m_output, "PNG");
            dialog.EndDialog(platform::kIdOk);
        });
    }

    // Closes each box the session shows, and tells what it said.
    void AnswerBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible()) {
                std::fprintf(stderr, "tessary: \"%s\"\n", qPrintable(box->text()));
                // Needs the exact text, full stop included; once set, later boxes do not clear it.
                m_connected = m_connected || box->text() == "Connected.";
                box->button(QMessageBox::Ok)->click();
            }
        }
    }

    const QString m_output;
    const QString m_port;
    const int m_seconds;
    bool m_connected = false;
    bool m_succeeded = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tessary-showcase OUTPUT.png [PORT [SECONDS]]\n");
        return 2;
    }
    // atoi turns non-numeric SECONDS into 0, so the picture is then taken without a wait.
    Showcase showcase("tessary", argv[1], argc > 2 ? argv[2] : "Com2", argc > 3 ? std::atoi(argv[3]) : 4);
    showcase.Run();
    if (!showcase.Succeeded()) {
        std::fprintf(stderr, "tessary-showcase: the session did not get as far as the picture\n");
        return 1;
    }
    return 0;
}
