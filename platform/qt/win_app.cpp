// The application object on QApplication.
#include "platform/framework/win_app.h"

#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QStyle>
#include <QUuid>
#include <array>

namespace platform {

std::u16string ApplicationNameFromPath(std::string_view programPath) {
    const QString path = QString::fromLocal8Bit(programPath.data(), static_cast<qsizetype>(programPath.size()));
    return qt::FromQString(QFileInfo(path).completeBaseName());
}

struct CWinApp::Impl {
    explicit Impl(const char* programPath)
        : m_programPath(programPath != nullptr ? programPath : ""), m_argv{m_programPath.data(), nullptr},
          m_application(m_argc, m_argv.data()), m_nativeStyle(QApplication::style()->name()) {}

    std::string m_programPath;
    int m_argc = 1;
    std::array<char*, 2> m_argv;
    QApplication m_application; // given the program name only: the command line is not ours to read
    QString m_nativeStyle;      // what the platform picked before anyone changed it
    std::u16string m_appName;
};

CWinApp::CWinApp(const char* programPath) : m_impl(std::make_unique<Impl>(programPath)) {
    const std::string_view path = m_impl->m_programPath;
    m_impl->m_appName = ApplicationNameFromPath(path.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                                             : std::string(path));
    QCoreApplication::setApplicationName(qt::ToQString(m_impl->m_appName));
}

CWinApp::~CWinApp() = default;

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
