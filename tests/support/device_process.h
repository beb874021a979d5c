#pragma once
// tessary-device, the virtual capture device, in a process of its own for tests and benchmarks that
// need the real program on a real pseudo-terminal. Its first output line is the terminal's path.

#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tessary_test {

// The device started with the given arguments; its output (and with `errorsToo` its error output)
// is read back line by line. Asked to end with SIGTERM when the object goes.
class CDeviceProcess {
public:
    explicit CDeviceProcess(std::vector<std::string> args, bool errorsToo = false);
    ~CDeviceProcess();
    CDeviceProcess(const CDeviceProcess&) = delete;
    CDeviceProcess& operator=(const CDeviceProcess&) = delete;

    // The next line without its line end; empty once the output has ended.
    std::string ReadLine();
    // Sends the signal and waits for the end: the exit status, or -1 when the device did not exit
    // on its own terms or had ended already.
    int Stop(int signal = SIGTERM);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    pid_t m_pid = -1;
    std::unique_ptr<std::FILE, FileCloser> m_output;
};

// A script in a temporary file of its own, removed with the object.
class CScriptFile {
public:
    explicit CScriptFile(const std::string& text);
    ~CScriptFile();
    CScriptFile(const CScriptFile&) = delete;
    CScriptFile& operator=(const CScriptFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The device playing a script, at the line rate or with `fast` as fast as the terminal takes it;
// the terminal's path is read as it starts (empty when it offered none).
class CScriptedDevice {
public:
    CScriptedDevice(const std::string& script, bool fast);

    const std::string& Path() const { return m_path; }
    // Ends the device as a pulled cable would: at once, with nothing tidied.
    void Vanish() { m_process.Stop(SIGKILL); }

private:
    const CScriptFile m_script;
    CDeviceProcess m_process;
    const std::string m_path;
};

} // namespace tessary_test
