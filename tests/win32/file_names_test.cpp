// File names outside the ANSI code page under Wine: the command line reaches the program in UTF-8,
// and every file the program writes or reads by a UTF-8 name is that very file, not one whose name
// the code page has mangled.
#include "app/capture_recorder.h"
#include "app/command_line.h"
#include "app/transfer_log.h"
#include "app/transfer_log_table.h"
#include "platform/file_path.h"
#include "platform/framework/desktop.h"
#include "platform/framework/win_app.h"
#include "platform/win32/windows_api.h"
#include "tests/win32/probed_box.h"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// "Zeile-ä-π": ä is in the ANSI code page of a western system, π in none of those.
constexpr char kName[] = "Zeile-\xC3\xA4-\xCF\x80";
constexpr wchar_t kWideName[] = L"Zeile-\u00e4-\u03c0";

class FileNames : public testing::Test {
protected:
    FileNames()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("tessary-names-" + std::to_string(GetCurrentProcessId()))) {
        std::filesystem::create_directories(m_folder);
    }
    ~FileNames() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    FileNames(const FileNames&) = delete;
    FileNames& operator=(const FileNames&) = delete;

    // The file's name as the program holds it: UTF-8.
    std::string Utf8Name(const char* extension) const {
        return platform::Utf8FromPath(m_folder) + "\\" + kName + extension;
    }
    // The same file as the system names it.
    std::filesystem::path WidePath(const wchar_t* extension) const {
        return m_folder / (std::wstring(kWideName) + extension);
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::vector<std::wstring> FolderNames() const {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().wstring());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_folder;
};

TEST_F(FileNames, ThePathHoldsTheNameInTheSystemsForm) {
    EXPECT_EQ(platform::PathFromUtf8(kName).wstring(), kWideName);
    EXPECT_EQ(platform::Utf8FromPath(std::filesystem::path(kWideName)), kName);
}

// The picture, the transfer log's CSV and the recording: each under its own name and nothing else.
TEST_F(FileNames, EveryWriterMakesTheFileItWasNamed) {
    platform::DibImage image = platform::DibImage::Create(3, 2);
    image.SetPixel(1, 1, {10, 20, 30});
    ASSERT_TRUE(platform::SavePng(image, Utf8Name(".png")));
    const CTransferLog log;
    ASSERT_TRUE(CTransferLogTable(log).SaveCsv(Utf8Name(".csv")));
    CCaptureRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Start(Utf8Name(".bin"), false, error)) << error;
    const std::vector<std::uint8_t> bytes{0x00, 0x38, 0x02, 0x41};
    recorder.OnBytes(bytes);
    recorder.Stop();

    EXPECT_EQ(FolderNames(),
              (std::vector<std::wstring>{std::wstring(kWideName) + L".bin", std::wstring(kWideName) + L".csv",
                                         std::wstring(kWideName) + L".png"}));
    EXPECT_EQ(Read(WidePath(L".png")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(Read(WidePath(L".csv")), "time_s,direction,register,value,meaning,timing\n");
    const std::string recording = Read(WidePath(L".bin"));
    EXPECT_TRUE(recording.starts_with("TESSREC")) << "the header";
    EXPECT_TRUE(recording.ends_with(std::string("\x00\x38\x02\x41", 4)));
}

// An existing recording stays unless replacing it was asked for; a new capture starts the file over.
TEST_F(FileNames, TheRecorderFindsAnExistingFileByItsName) {
    Write(WidePath(L".bin"), "old");
    CCaptureRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.Start(Utf8Name(".bin"), false, error));
    EXPECT_EQ(error, "the file exists (add --force to replace it)");
    EXPECT_EQ(Read(WidePath(L".bin")), "old");

    ASSERT_TRUE(recorder.Start(Utf8Name(".bin"), true, error, CCaptureRecorder::Format::Bare)) << error;
    const std::vector<std::uint8_t> first{1, 2, 3};
    const std::vector<std::uint8_t> second{4, 5};
    recorder.OnBytes(first);
    recorder.OnCaptureBegin();
    recorder.OnBytes(second);
    recorder.Stop();
    EXPECT_EQ(Read(WidePath(L".bin")), "\x04\x05");
    EXPECT_EQ(FolderNames().size(), 1U);
}

TEST_F(FileNames, TheCommandLinesFilesAreCheckedByTheirNames) {
    struct Case {
        const char* name;
        bool recordExists;
        bool force;
        bool replayExists;
        bool accepted;
        std::string error;
    };
    const std::string record = Utf8Name(".bin");
    const std::string replay = Utf8Name(".replay");
    const Case cases[] = {
        {"new recording, replay there", false, false, true, true, ""},
        {"recording there", true, false, true, false, "--record: " + record + " exists (add --force to replace it)"},
        {"recording there, --force", true, true, true, true, ""},
        {"replay missing", false, false, false, false, "--replay: cannot read " + replay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        std::filesystem::remove(WidePath(L".bin"), ignored);
        std::filesystem::remove(WidePath(L".replay"), ignored);
        if (c.recordExists) {
            Write(WidePath(L".bin"), "old");
        }
        if (c.replayExists) {
            Write(WidePath(L".replay"), "\x00\x38");
        }
        CommandLineOptions options;
        options.record = record;
        options.force = c.force;
        options.replay = replay;
        std::string error;
        EXPECT_EQ(CheckCommandLineFiles(options, error), c.accepted);
        EXPECT_EQ(error, c.error);
    }
}

// What the save dialog's own timer types: the name in the file name box, then OK.
std::wstring g_typedName;

void CALLBACK TypeIntoSaveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = FindWindowW(L"#32770", L"Save Panel Picture");
    if (dialog == nullptr) {
        return; // not up yet
    }
    KillTimer(nullptr, timer);
    for (const int box : {cmb13, edt1}) { // the box's id in the newer and the older layout
        SetDlgItemTextW(dialog, box, g_typedName.c_str());
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// The save dialog gives the name typed into it in UTF-8, and the picture lands under that name.
TEST_F(FileNames, TheSaveDialogGivesTheTypedNameInUtf8) {
    g_typedName = WidePath(L".png").wstring();
    std::string chosen = "not asked";
    tessary_test::CProbedBox owner([&](tessary_test::CProbedBox& self) {
        const UINT_PTR typing = SetTimer(nullptr, 0, 50, &TypeIntoSaveDialog);
        chosen = platform::AskSaveFileName(self, u"Save Panel Picture", u"PNG pictures (*.png)", u"panel.png");
        KillTimer(nullptr, typing);
        self.EndDialog(platform::kIdOk);
        return true;
    });
    ASSERT_EQ(owner.DoModal(), platform::kIdOk);
    EXPECT_EQ(platform::PathFromUtf8(chosen).filename().wstring(), std::wstring(kWideName) + L".png");
    ASSERT_TRUE(platform::SavePng(platform::DibImage::Create(2, 2), chosen));
    EXPECT_TRUE(std::filesystem::exists(WidePath(L".png")));
}

// The test's own command line ends with the name (the test's registration gives it); argv has it
// in the ANSI code page, where π has no place.
TEST(ProgramArguments, ComeInUtf8FromTheWideCommandLine) {
    const std::vector<std::string> arguments = platform::ProgramArguments(__argc, __argv);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.back(), kName);
    ASSERT_GT(__argc, 1);
    EXPECT_NE(std::string(__argv[__argc - 1]), kName);
}

} // namespace
