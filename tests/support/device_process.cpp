#include "tests/support/device_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

extern char** environ;

namespace tessary_test {

CDeviceProcess::CDeviceProcess(std::vector<std::string> args, bool errorsToo) {
    args.insert(args.begin(), TESSARY_DEVICE_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::array<int, 2> out = {-1, -1};
    if (pipe2(out.data(), O_CLOEXEC) != 0) {
        std::perror("tessary-device: no pipe for its output");
        return;
    }
    posix_spawn_file_actions_t actions{};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (errorsToo) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    }
    const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error != 0) {
        std::fprintf(stderr, "tessary-device: cannot start %s: %s\n", argv[0], std::strerror(error));
        m_pid = -1;
    }
    m_output.reset(fdopen(out[0], "r"));
}

CDeviceProcess::~CDeviceProcess() {
    Stop();
}

std::string CDeviceProcess::ReadLine() {
    std::array<char, 512> line{};
    if (m_output == nullptr || std::fgets(line.data(), static_cast<int>(line.size()), m_output.get()) == nullptr) {
        return {};
    }
    return {line.data(), std::strcspn(line.data(), "\n")};
}

int CDeviceProcess::Stop(int signal) {
    if (m_pid <= 0) {
        return -1;
    }
    kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CScriptFile::CScriptFile(const std::string& text)
    : m_path((std::filesystem::temp_directory_path() / "tessary-script-XXXXXX").string()) {
    const int fd = mkstemp(m_path.data());
    if (fd < 0) {
        std::perror("tessary-device: no file for its script");
        return;
    }
    close(fd);
    std::ofstream(m_path, std::ios::binary) << text;
}

CScriptFile::~CScriptFile() {
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

CScriptedDevice::CScriptedDevice(const std::string& script, bool fast)
    : m_script(script), m_process(fast ? std::vector<std::string>{"--script", m_script.Path(), "--fast"}
                                       : std::vector<std::string>{"--script", m_script.Path()}),
      m_path(m_process.ReadLine()) {
    if (m_path.empty()) {
        std::fputs("tessary-device offered no terminal\n", stderr);
    }
}

} // namespace tessary_test
