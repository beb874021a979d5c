#pragma once
// sigrok session archives made in the test with libzip, from a metadata text and named entries.

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace capture_test {

using ZipEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> MakeZip(const ZipEntries& entries) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tessary-capture-" + std::to_string(::getpid()) + ".zip");
    int status = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &status);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return zip;
}

// The metadata sigrok writes for a logic capture of the named probes (probe1 first).
inline std::string SessionMetadata(const std::vector<std::string>& probes, const std::string& rate,
                                   const std::string& unitSize = "1") {
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
                       std::to_string(probes.size()) + "\nsamplerate=" + rate + "\ntotal analog=0\n";
    for (std::size_t i = 0; i < probes.size(); ++i) {
        text += "probe" + std::to_string(i + 1) + "=" + probes[i] + "\n";
    }
    return text + "unitsize=" + unitSize + "\n";
}

} // namespace capture_test
