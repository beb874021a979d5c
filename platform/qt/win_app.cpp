// The application object on QApplication.
#include "platform/framework/win_app.h"

#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_text.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyle>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace platform {

namespace {

// Write end of the self-pipe; a signal handler can reach nothing else.
int g_signalPipe = -1;

void OnEndingSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe, &byte, 1);
    errno = saved;
}

// Every open dialog ends as Escape would end it, innermost first; a dialog of the toolkit's own
// (a message box) is rejected. Their loops return in turn and their owners clean up as usual.
void EndOpenDialogs() {
    if (QWidget* const popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    while (QWidget* const modal = QApplication::activeModalWidget()) {
        if (auto* const window = dynamic_cast<qt::DialogWindow*>(modal)) {
            window->EndAsCancelled();
        } else if (auto* const dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
        if (QApplication::activeModalWidget() == modal) {
            modal->hide(); // a dialog that refused to end still lets the ones below it go
        }
    }
}

// The toolkit notes a missing XDG_RUNTIME_DIR (usual in a shell without a desktop session, as in
// firmware CI) and then makes a private folder of its own: nothing for the user to act on. Every
// other message goes on to the handler that was there before.
QtMessageHandler g_toolkitHandler = nullptr;

void PassToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    g_toolkitHandler(type, context, message);
}

bool QuietenToolkitNotes() {
    g_toolkitHandler = qInstallMessageHandler(PassToolkitMessage);
    return true;
}

// Before the toolkit picks its platform: off screen, the offscreen one, whatever the environment says.
bool ChooseOffscreenPlatform(bool offScreen) {
    if (offScreen) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    return offScreen;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void ConnectStandardStreams() {}

std::u16string ApplicationNameFromPath(std::string_view programPath) {
    const QString path = QString::fromLocal8Bit(programPath.data(), static_cast<qsizetype>(programPath.size()));
    return qt::FromQString(QFileInfo(path).completeBaseName());
}

struct CWinApp::Impl {
    Impl(const char* programPath, bool offScreen)
        : m_quietNotes(QuietenToolkitNotes()), m_offscreenPlatform(ChooseOffscreenPlatform(offScreen)),
          m_programPath(programPath != nullptr ? programPath : ""), m_argv{m_programPath.data(), nullptr},
          m_application(m_argc, m_argv.data()), m_nativeStyle(QApplication::style()->name()) {}

    // SIGTERM, SIGINT and SIGHUP reach the window thread through a pipe; a second one of them
    // ends the process at once, as if nothing had been installed.
    void WatchEndingSignals() {
        if (pipe2(m_signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        g_signalPipe = m_signalPipe[1];
        m_signalNotifier = std::make_unique<QSocketNotifier>(m_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [this] {
            std::array<char, 16> drained{};
            while (read(m_signalPipe[0], drained.data(), drained.size()) > 0) {
            }
            EndOpenDialogs();
        });
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            sigaction(number, &action, nullptr);
        }
    }
    ~Impl() {
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            signal(number, SIG_DFL);
        }
        g_signalPipe = -1;
        m_signalNotifier.reset();
        qInstallMessageHandler(g_toolkitHandler);
        for (const int fd : m_signalPipe) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool m_quietNotes;        // the message filter is in place before the toolkit starts
    bool m_offscreenPlatform; // chosen before the application below is made
    std::string m_programPath;
    int m_argc = 1;
    std::array<char*, 2> m_argv;
    QApplication m_application; // given the program name only: the command line is not ours to read
    QString m_nativeStyle;      // what the platform picked before anyone changed it
    std::u16string m_appName;
    std::array<int, 2> m_signalPipe{-1, -1};
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
};

CWinApp::CWinApp(const char* programPath, bool offScreen)
    : m_impl(std::make_unique<Impl>(programPath, offScreen)), m_offScreen(offScreen) {
    const std::string_view path = m_impl->m_programPath;
    m_impl->m_appName = ApplicationNameFromPath(path.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                                             : std::string(path));
    QCoreApplication::setApplicationName(qt::ToQString(m_impl->m_appName));
    MakeCurrent(this);
    m_impl->WatchEndingSignals();
}

CWinApp::~CWinApp() {
    MakeCurrent(nullptr);
}

int CWinApp::Run() {
    return InitInstance() ? QApplication::exec() : 0;
}

const std::u16string& CWinApp::AppName() const {
    return m_impl->m_appName;
}

bool CWinApp::InitInstance() {
    if ((m_restartManagerSupportFlags & kRestartFlag) == 0) {
        return true;
    }
    // The session manager restarts the program with its own command line plus the switch.
    m_restartId = qt::FromQString(QUuid::createUuid().toString(QUuid::WithBraces));
    const QStringList command{QCoreApplication::applicationFilePath(), qt::ToQString(RestartSwitch(m_restartId))};
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, qApp, [command](QSessionManager& manager) {
        manager.setRestartCommand(command);
        manager.setRestartHint(QSessionManager::RestartIfRunning);
    });
    m_restartRegistered = true;
    return true;
}

void CWinApp::SetRegistryKey(std::u16string_view organisation) {
    m_registryKey = organisation;
    QCoreApplication::setOrganizationName(qt::ToQString(organisation));
}

void CWinApp::SetNativeVisualStyle() {
    QApplication::setStyle(m_impl->m_nativeStyle);
}

} // namespace platform
