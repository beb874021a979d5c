#pragma once
// A private port-link folder, as the program looks for it under XDG_CONFIG_HOME, holding one COM
// name's link to a terminal; XDG_CONFIG_HOME points at it for as long as the object lives.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tessary_test {

class CPortLinkFolder {
public:
    // `link` is the lower-case file name, such as "com7".
    CPortLinkFolder(const std::string& link, const std::string& target) {
        std::filesystem::create_directories(m_root / "tessary" / "ports");
        std::filesystem::permissions(m_root / "tessary", std::filesystem::perms::owner_all);
        std::filesystem::permissions(m_root / "tessary" / "ports", std::filesystem::perms::owner_all);
        std::filesystem::create_symlink(target, m_root / "tessary" / "ports" / link);
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }
    ~CPortLinkFolder() {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_root);
    }
    CPortLinkFolder(const CPortLinkFolder&) = delete;
    CPortLinkFolder& operator=(const CPortLinkFolder&) = delete;

private:
    const std::filesystem::path m_root =
        std::filesystem::temp_directory_path() / ("tessary-port-links-" + std::to_string(getpid()));
};

} // namespace tessary_test
