#include "capture/capture_file.h"

#include "capture/saleae_csv_reader.h"
#include "capture/sigrok_reader.h"
#include "capture/vcd_reader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

bool ReadCaptureBytes(std::span<const std::uint8_t> file, LogicCapture& capture, std::string& error) {
    if (LooksLikeZip(file)) {
        return ReadSigrokSession(file, capture, error);
    }
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    if (LooksLikeSaleaeCsv(text)) {
        return ReadSaleaeCsv(text, capture, error);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '$') {
        return ReadVcd(text, capture, error);
    }
    error = file.empty() ? "the file is empty"
                         : "not a capture this program reads (a VCD, a sigrok session .sr or a Saleae CSV export)";
    return false;
}

bool ReadCaptureFile(const std::string& path, LogicCapture& capture, std::string& error) {
    // UTF-8 on every platform: the path is built from it as such.
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!file) {
        error = "cannot read the file";
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ReadCaptureBytes(bytes, capture, error);
}
