// tessary-artwork: writes one of the program's generated resources.
//   tessary-artwork glyphs TABLE OUT.bmp | panel OUT.bmp | port-open OUT.bmp | port-closed OUT.bmp | icon OUT.ico
//                 | icon-png SIZE OUT.png  (one of the icon's sizes alone, for the desktop's icon theme)
//                 | module-panel SIZE OUT.bmp  (the module view's panel for a glass size: 16x2, 20x4, ...)

#include "tools/artwork/glyph_sheet_art.h"
#include "tools/artwork/icon_art.h"
#include "tools/artwork/module_panel_art.h"
#include "tools/artwork/panel_art.h"
#include "tools/artwork/png_writer.h"
#include "tools/artwork/status_art.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Glyphs(const std::string& tablePath, const std::string& outPath) {
    std::ifstream in(tablePath, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << tablePath << '\n';
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const auto sheet = artwork::BuildGlyphSheet(text.str(), error);
    if (!sheet) {
        std::cerr << tablePath << ": " << error << '\n';
        return 1;
    }
    return WriteFile(outPath, sheet->ToBmpFile()) ? 0 : 1;
}

int Usage() {
    std::cerr
        << "usage: tessary-artwork glyphs TABLE OUT | panel OUT | port-open OUT | port-closed OUT | icon OUT\n"
           "                       | icon-png SIZE OUT   (SIZE: 16, 24, 32, 48 or 256)\n"
           "                       | module-panel SIZE OUT   (SIZE: 16x2, 8x2, 16x1, 20x2, 24x2, 40x2, 16x4 or 20x4)\n";
    return 2;
}

// Only the sizes the .ico holds, so the desktop never shows a picture the window does not.
int IconPng(const std::string& sizeText, const std::string& outPath) {
    static constexpr std::array<int, 5> kSizes{16, 24, 32, 48, 256};
    int size = 0;
    const char* const end = sizeText.data() + sizeText.size();
    const auto [stop, error] = std::from_chars(sizeText.data(), end, size);
    if (error != std::errc{} || stop != end || std::find(kSizes.begin(), kSizes.end(), size) == kSizes.end()) {
        return Usage();
    }
    const std::vector<std::uint8_t> png =
        artwork::EncodePng(size, size, artwork::PngFormat::Rgba, artwork::RenderIconRgba(size));
    if (png.empty() || !WriteFile(outPath, png)) {
        std::cerr << "cannot write " << outPath << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "glyphs") {
        return Glyphs(args[1], args[2]);
    }
    if (args.size() == 3 && args[0] == "icon-png") {
        return IconPng(args[1], args[2]);
    }
    if (args.size() == 3 && args[0] == "module-panel") {
        const ModuleSize* const size = FindModuleSize(args[1]);
        if (size == nullptr) {
            return Usage();
        }
        return WriteFile(args[2], artwork::BuildModulePanelBmp(*size)) ? 0 : 1;
    }
    if (args.size() != 2) {
        return Usage();
    }
    std::vector<std::uint8_t> bytes;
    if (args[0] == "panel") {
        bytes = artwork::BuildPanel().ToBmpFile();
    } else if (args[0] == "port-open") {
        bytes = artwork::BuildPortOpenMark().ToBmpFile();
    } else if (args[0] == "port-closed") {
        bytes = artwork::BuildPortClosedMark().ToBmpFile();
    } else if (args[0] == "icon") {
        bytes = artwork::BuildIcon();
    } else {
        return Usage();
    }
    if (!WriteFile(args[1], bytes)) {
        std::cerr << "cannot write " << args[1] << '\n';
        return 1;
    }
    return 0;
}
