#pragma once
// The application object: owns the toolkit's application for the life of the program and runs
// InitInstance once. The program's command line is never given to the toolkit.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Work that must be done however the program ends. SIGTERM, SIGINT and SIGHUP (on Windows the
// console's Ctrl+C, Ctrl+Break and close) end every open dialog the normal way (as Escape does), so
// their owners clean up as usual; but when the toolkit ends the process itself (it exits when the
// display connection is lost), no stack unwinds, and the application object runs the guards that
// are still alive on its way out.
class CEndingGuard {
public:
    explicit CEndingGuard(std::function<void()> step);
    ~CEndingGuard();
    CEndingGuard(const CEndingGuard&) = delete;
    CEndingGuard& operator=(const CEndingGuard&) = delete;
    void Run() const { m_step(); }

private:
    std::function<void()> m_step;
};

// The executable's file name without folder and (last) extension.
std::u16string ApplicationNameFromPath(std::string_view programPath);

// The restart command the session manager is given: the program, then the switch with an id.
std::u16string RestartSwitch(std::u16string_view restartId);

// The program's arguments after its own name, in UTF-8. On Windows argv holds them in the ANSI
// code page, which loses every character outside it: there they come from the wide command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Before the first output: a window program on Windows starts without standard output or error
// unless they are redirected, so what is missing there is connected to the console the program
// was started from, if it has one. Elsewhere the streams are already where the shell put them.
void ConnectStandardStreams();

class CWinApp {
public:
    // Restart support only: no recovery, no autosave, no files to reopen.
    static constexpr unsigned kRestartFlag = 1;

    // programPath is argv[0]; nothing else of the command line is used. Off screen, no window of
    // the program shows (a run without a display): dialogs run hidden, message boxes are written
    // to standard error and save dialogs answer as cancelled.
    explicit CWinApp(const char* programPath, bool offScreen = false);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Runs InitInstance; the process exit code.
    int Run();

    const std::u16string& AppName() const;
    // The one application object, or null when there is none.
    static CWinApp* Current();
    const std::u16string& RegistryKey() const { return m_registryKey; }
    const std::u16string& RestartId() const { return m_restartId; }
    bool IsRestartRegistered() const { return m_restartRegistered; }
    bool IsOffScreen() const { return m_offScreen; }
    // The folder the last save dialog of this run chose a file in (UTF-8); empty before the first.
    const std::string& LastSaveFolder() const { return m_lastSaveFolder; }
    void SetLastSaveFolder(std::string folder) { m_lastSaveFolder = std::move(folder); }

protected:
    // Base: registers the restart command with the session manager when the restart flag is set.
    virtual bool InitInstance();
    // The organisation under which settings would live. Nothing is read or written.
    void SetRegistryKey(std::u16string_view organisation);
    // Controls take the look the platform picked for native applications.
    void SetNativeVisualStyle();

    unsigned m_restartManagerSupportFlags = 0;

private:
    friend class CEndingGuard;
    // The one application object, which the ending guards join; the first also arranges for the
    // guards to run at exit.
    static void MakeCurrent(CWinApp* application);
    static void RunEndingGuards();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::vector<const CEndingGuard*> m_endingGuards;
    std::u16string m_registryKey;
    std::u16string m_restartId;
    bool m_restartRegistered = false;
    const bool m_offScreen;
    std::string m_lastSaveFolder;
};

} // namespace platform
