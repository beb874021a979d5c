#pragma once
// Dialog templates, strings, version block and manifest of the program: one source of truth
// as C++ data, with the ids, texts, styles and dialog-unit geometry a resource script would hold.
#include "platform/framework/dialog_template.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_TESSARY_DIALOG = 102;
inline constexpr int IDD_PORTS = 103;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDB_PORT_OPEN = 136;
inline constexpr int IDB_PORT_CLOSED = 137;
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Controls of the main window.
inline constexpr int IDC_PANEL = 1000;
inline constexpr int IDC_TEST = 1001;
inline constexpr int IDC_TEST2 = 1002;
inline constexpr int IDC_OPEN_PORT = 1003;
inline constexpr int IDC_PORT_NAME = 1004;
inline constexpr int IDC_CONNECT_BEGIN = 1005;
inline constexpr int IDC_CLOSE_PORT = 1006;
inline constexpr int IDC_STATUS = 1007;
inline constexpr int IDC_FRAME_LOG = 1008;
inline constexpr int IDC_END_SIM = 1009;

// Controls of the Ports window.
inline constexpr int IDC_PORTS_LIST = 1100;
inline constexpr int IDC_PORTS_COM = 1101;
inline constexpr int IDC_PORTS_LINK = 1102;
inline constexpr int IDC_PORTS_NOTE = 1103;

// Null when the program has no template with that id.
const platform::DialogTemplate* TessaryDialogTemplate(int id);
// Empty when the string table has no such string.
std::u16string_view TessaryString(int id);

struct VersionString {
    std::u16string_view key;
    std::u16string_view value;
};

struct VersionBlock {
    int resourceType = 16;
    int id = 1;
    int language = 1033;
    std::array<std::uint16_t, 4> fileVersion;
    std::array<std::uint16_t, 4> productVersion;
    std::uint32_t fileFlagsMask;
    std::uint32_t fileFlags;
    std::uint32_t fileOs;
    std::uint32_t fileType;
    std::uint32_t fileSubtype;
    std::u16string_view stringTableKey;
    std::span<const VersionString> strings;
    std::uint16_t translationLanguage;
    std::uint16_t translationCodePage;
};

const VersionBlock& TessaryVersionBlock();

// The application manifest (resource type 24, id 1, language 1033), UTF-8 XML.
std::string_view TessaryManifest();
