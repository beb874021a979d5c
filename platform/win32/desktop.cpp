// Desktop services on the Win32 API: the common open and save dialogs, the clipboard, the control's text,
// and PNG pictures written here (there is no image library in the system for it): deflate's stored
// blocks need no compressor and make a valid file that every reader takes.
#include "platform/framework/desktop.h"

#include "platform/framework/win_app.h"
#include "platform/win32/app_impl.h"
#include "platform/win32/dialog_impl.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace platform {
namespace {

// "PNG pictures (*.png)" becomes the pair of strings the common dialog reads.
std::wstring DialogFilter(std::u16string_view filter) {
    std::wstring result = win32::Wide(filter);
    const auto open = filter.rfind(u'(');
    const auto close = filter.rfind(u')');
    const std::u16string_view pattern =
        (open != std::u16string_view::npos && close != std::u16string_view::npos && close > open)
            ? filter.substr(open + 1, close - open - 1)
            : u"*.*";
    result.push_back(L'\0');
    result += win32::Wide(pattern);
    result.push_back(L'\0');
    return result;
}

// ---- PNG ----

class CPngWriter {
public:
    explicit CPngWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    void Chunk(const char (&type)[5], const std::vector<std::uint8_t>& data) {
        Big32(static_cast<std::uint32_t>(data.size()));
        const std::size_t crcFrom = m_out.size();
        m_out.insert(m_out.end(), type, type + 4);
        m_out.insert(m_out.end(), data.begin(), data.end());
        Big32(Crc32(std::span<const std::uint8_t>(m_out).subspan(crcFrom)));
    }

    void Big32(std::uint32_t value) { AppendBig32(m_out, value); }

    static void AppendBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

private:
    static std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
        std::uint32_t crc = 0xFFFFFFFFU;
        for (const std::uint8_t byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
            }
        }
        return ~crc;
    }

    std::vector<std::uint8_t>& m_out;
};

// The zlib stream of raw bytes in stored blocks, with its Adler-32.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    constexpr std::size_t kBlock = 65535;
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(kBlock, raw.size() - at);
        const bool last = at + size == raw.size();
        const auto length = static_cast<std::uint16_t>(size);
        const auto inverse = static_cast<std::uint16_t>(~length);
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(inverse));
        out.push_back(static_cast<std::uint8_t>(inverse >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521U;
        b = (b + a) % 65521U;
    }
    CPngWriter::AppendBig32(out, (b << 16) | a);
    return out;
}

std::vector<std::uint8_t> EncodePng(const DibImage& image) {
    std::vector<std::uint8_t> header;
    CPngWriter::AppendBig32(header, static_cast<std::uint32_t>(image.Width()));
    CPngWriter::AppendBig32(header, static_cast<std::uint32_t>(image.Height()));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(image.Height()) * (1 + 3 * static_cast<std::size_t>(image.Width())));
    for (int y = 0; y < image.Height(); ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb pixel = image.Pixel(x, y);
            raw.insert(raw.end(), {pixel.r, pixel.g, pixel.b});
        }
    }
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    CPngWriter writer(file);
    writer.Chunk("IHDR", header);
    writer.Chunk("IDAT", StoredZlib(raw));
    writer.Chunk("IEND", {});
    return file;
}

} // namespace

std::string AskSaveFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter,
                            std::u16string_view suggestedName) {
    if (win32::OffScreen()) {
        return {};
    }
    CWinApp* const application = CWinApp::Current();
    const std::wstring folder =
        application != nullptr ? PathFromUtf8(application->LastSaveFolder()).wstring() : std::wstring();
    std::array<wchar_t, 32768> name{};
    const std::wstring suggested = win32::Wide(suggestedName.substr(0, name.size() - 1));
    std::copy(suggested.begin(), suggested.end(), name.begin());
    const std::wstring filters = DialogFilter(filter);
    const std::wstring title = win32::Wide(caption);
    const std::u16string defaultExtension = FilterExtension(filter);
    // The dialog adds the extension itself, so that it asks about the file that will be replaced.
    const std::wstring extension = win32::Wide(defaultExtension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = win32::WindowOf(owner);
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (GetSaveFileNameW(&dialog) == FALSE) {
        return {};
    }
    const std::string path = WithDefaultExtension(Utf8FromPath(std::filesystem::path(name.data())), defaultExtension);
    if (application != nullptr) {
        application->SetLastSaveFolder(FolderOfFile(path));
    }
    return path;
}

std::string AskOpenFileName(CDialogEx& owner, std::u16string_view caption, std::u16string_view filter) {
    if (win32::OffScreen()) {
        return {};
    }
    CWinApp* const application = CWinApp::Current();
    const std::wstring folder =
        application != nullptr ? PathFromUtf8(application->LastSaveFolder()).wstring() : std::wstring();
    std::array<wchar_t, 32768> name{};
    const std::wstring filters = DialogFilter(filter);
    const std::wstring title = win32::Wide(caption);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = win32::WindowOf(owner);
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (GetOpenFileNameW(&dialog) == FALSE) {
        return {};
    }
    return Utf8FromPath(std::filesystem::path(name.data()));
}

void SetClipboardText(std::u16string_view text) {
    // The clipboard takes data only from an owner window; the data stays when the window goes.
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (owner == nullptr || OpenClipboard(owner) == FALSE) {
        if (owner != nullptr) {
            DestroyWindow(owner);
        }
        return;
    }
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* const target = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (target != nullptr) {
        const std::wstring wide = win32::Wide(text);
        std::memcpy(target, wide.c_str(), bytes);
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
            GlobalFree(memory);
        }
    } else if (memory != nullptr) {
        GlobalFree(memory);
    }
    CloseClipboard();
    DestroyWindow(owner);
}

bool SavePng(const DibImage& image, const std::string& path) {
    const std::vector<std::uint8_t> bytes = EncodePng(image);
    std::ofstream file(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return file.good();
}

void SetControlText(CDialogEx& dialog, int controlId, std::u16string_view text) {
    const HWND window = win32::WindowOf(dialog);
    if (window != nullptr) {
        SetDlgItemTextW(window, controlId, win32::Wide(text).c_str());
    }
}

void SetListItems(CDialogEx& dialog, int controlId, const std::vector<std::u16string>& items) {
    const HWND window = win32::WindowOf(dialog);
    const HWND list = window != nullptr ? GetDlgItem(window, controlId) : nullptr;
    if (list == nullptr) {
        return;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& item : items) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::Wide(item).c_str()));
    }
}

} // namespace platform
