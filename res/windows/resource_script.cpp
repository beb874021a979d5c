// tessary-rc: writes the resource script of the Windows program from the same C++ data the
// program uses (strings, version block, manifest), so that windres compiles them into real
// resources. Usage: tessary-rc SCRIPT MANIFEST
#include "res/dialogs/dialog_templates.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// UTF-8 for the script (read with code page 65001); quotes doubled, backslashes escaped.
std::string Quoted(std::u16string_view text) {
    std::string out = "\"";
    for (const char16_t unit : text) {
        if (unit == u'"') {
            out += "\"\"";
        } else if (unit == u'\\') {
            out += "\\\\";
        } else if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return out + "\"";
}

std::string Version(const std::array<std::uint16_t, 4>& parts) {
    return std::to_string(parts[0]) + "," + std::to_string(parts[1]) + "," + std::to_string(parts[2]) + "," +
           std::to_string(parts[3]);
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string VersionResource(const VersionBlock& block) {
    std::string out = std::to_string(block.id) + " VERSIONINFO\n";
    out += "FILEVERSION " + Version(block.fileVersion) + "\n";
    out += "PRODUCTVERSION " + Version(block.productVersion) + "\n";
    out += "FILEFLAGSMASK " + Hex(block.fileFlagsMask) + "\nFILEFLAGS " + Hex(block.fileFlags) + "\n";
    out += "FILEOS " + Hex(block.fileOs) + "\nFILETYPE " + Hex(block.fileType) + "\nFILESUBTYPE " +
           Hex(block.fileSubtype) + "\n";
    out += "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK " + Quoted(block.stringTableKey) + "\n    BEGIN\n";
    for (const VersionString& entry : block.strings) {
        out += "      VALUE " + Quoted(entry.key) + ", " + Quoted(entry.value) + "\n";
    }
    out += "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", " +
           Hex(block.translationLanguage) + ", " + std::to_string(block.translationCodePage) + "\n  END\nEND\n";
    return out;
}

std::string Script(const std::string& manifestPath) {
    const VersionBlock& version = TessaryVersionBlock();
    std::string out = "#pragma code_page(65001)\n";
    out += "LANGUAGE " + Hex(static_cast<std::uint32_t>(version.language) & 0x3FFU) + ", " +
           Hex(static_cast<std::uint32_t>(version.language) >> 10) + "\n\n";
    out += "STRINGTABLE\nBEGIN\n  " + std::to_string(IDS_ABOUTBOX) + ", " + Quoted(TessaryString(IDS_ABOUTBOX)) +
           "\nEND\n\n";
    out += VersionResource(version) + "\n";
    const std::u16string path(manifestPath.begin(), manifestPath.end());
    out += "1 24 " + Quoted(path) + "\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: tessary-rc SCRIPT MANIFEST\n", stderr);
        return EXIT_FAILURE;
    }
    std::ofstream manifest(argv[2], std::ios::binary);
    manifest << TessaryManifest();
    std::ofstream script(argv[1], std::ios::binary);
    script << Script(argv[2]);
    return manifest.good() && script.good() ? EXIT_SUCCESS : EXIT_FAILURE;
}
