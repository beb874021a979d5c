// The module view on the whole road: tessary-device plays a 4-bit host that defines custom
// characters, shows a cursor and scrolls; the main window's module glass must end with exactly the
// pixels that a reference model fed the same transfers draws.
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/framework/test_application.h"
#include "tests/support/device_process.h"
#include "tests/support/expected_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Parameter cases print as their names.
inline void PrintTo(const ModuleSize& size, std::ostream* out) {
    *out << size.name;
}

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;

// One line of the device's script and the transfer the receiver decodes from it.
struct Step {
    enum class Kind { Nibble, Instruction, Data, Read, ReadData } kind;
    std::uint8_t value;
};

std::vector<Step> HostSession() {
    using K = Step::Kind;
    std::vector<Step> steps{{K::Nibble, 3},         {K::Nibble, 3},         {K::Nibble, 3},
                            {K::Nibble, 2},         {K::Instruction, 0x28}, {K::Read, 0x80},
                            {K::Instruction, 0x08}, {K::Instruction, 0x01}, {K::Instruction, 0x06},
                            {K::Instruction, 0x40}};
    // A bell and a heart in CGRAM 0 and 1.
    static constexpr std::uint8_t kPatterns[] = {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00,
                                                 0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00};
    for (const std::uint8_t row : kPatterns) {
        steps.push_back({K::Data, row});
    }
    const auto text = [&steps](std::string_view chars) {
        for (const char c : chars) {
            steps.push_back({K::Data, static_cast<std::uint8_t>(c)});
        }
    };
    steps.push_back({K::Instruction, 0x0E}); // display and cursor on, no blink
    steps.push_back({K::Instruction, 0x80});
    text(std::string_view("\x00\x01 Hello, glass! \x01\x00 end of line one", 35));
    steps.push_back({K::Instruction, 0xC0});
    text("line 2 \x01 scrolls");
    steps.push_back({K::Instruction, 0x94}); // row 3 of a 20x4
    text("row3");
    steps.push_back({K::Instruction, 0x90}); // row 3 of a 16x4
    text("R3");
    steps.push_back({K::ReadData, 0x20});
    for (int i = 0; i < 5; ++i) {
        steps.push_back({K::Instruction, 0x18}); // scroll left
    }
    steps.push_back({K::Instruction, 0x1C}); // and one back
    steps.push_back({K::Instruction, 0xC9}); // the cursor under line 2's ninth code
    return steps;
}

std::string Script(const std::vector<Step>& steps) {
    static constexpr const char* kWords[] = {"nibble", "instruction", "data", "read", "readdata"};
    std::string script;
    for (const Step& step : steps) {
        script += std::string(kWords[static_cast<int>(step.kind)]) + " " + std::to_string(step.value) + "\n";
    }
    return script;
}

// What the receiver hands the models: a lone nibble arrives as an 8-bit instruction.
BusTransfer Decoded(const Step& step) {
    switch (step.kind) {
    case Step::Kind::Nibble:
        return {false, false, static_cast<std::uint8_t>(step.value << 4U)};
    case Step::Kind::Instruction:
        return {false, false, step.value};
    case Step::Kind::Data:
        return {true, false, step.value};
    case Step::Kind::Read:
        return {false, true, step.value};
    case Step::Kind::ReadData:
        return {true, true, step.value};
    }
    return {};
}

// The glass as a reference model and renderer draw it after the whole session.
struct Reference {
    Reference(const ModuleSize& size, const ModuleTheme& theme) {
        for (const Step& step : HostSession()) {
            model.Execute(Decoded(step));
        }
        renderer.LoadImages(size, theme);
        renderer.Render(false);
    }
    CModuleController model;
    NoWindow window;
    CModuleRenderer renderer{model, window};
};

class ModuleEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&m_boxCloser, &QTimer::timeout, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        m_boxCloser.start(20);
    }
    void Click(int id) { qobject_cast<QPushButton*>(ControlOf(m_dialog, id))->click(); }
    void Connect(const CScriptedDevice& device) {
        qobject_cast<QComboBox*>(ControlOf(m_dialog, IDC_PORT_NAME))
            ->lineEdit()
            ->setText(QString::fromStdString(device.Path()));
        Click(IDC_OPEN_PORT);
        ASSERT_TRUE(m_dialog.IsPortOpen());
        Click(IDC_CONNECT_BEGIN);
    }
    static bool RunUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            Pump(10);
        }
        return condition();
    }
    std::size_t LogLines() const {
        const auto& log = m_dialog.FrameLog();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), u'\n'));
    }
    const platform::DibImage* ShownPicture() {
        return dynamic_cast<platform::qt::PictureControl*>(ControlOf(m_dialog, IDC_PANEL))->Image();
    }
    void Choose(unsigned command) { m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, command, 0}); }

    const bool m_applicationReady = (Application(), true);
    CTessaryDlg m_dialog;
    QTimer m_boxCloser;
};

class ModuleSizeEndToEndTest : public ModuleEndToEndTest, public ::testing::WithParamInterface<ModuleSize> {};

TEST_P(ModuleSizeEndToEndTest, FourBitHostEndsWithTheReferenceGlass) {
    const ModuleSize& size = GetParam();
    const Reference reference(size, kDefaultModuleTheme);
    // The reference is no blank glass: a custom character and the cursor show on every size.
    const CModuleRenderer::CellDots heart{0, 10, 31, 31, 14, 4, 0, 0};
    const CModuleRenderer::CellDots underlinedHeart{0, 10, 31, 31, 14, 4, 0, 31};
    int hearts = 0;
    int cursors = 0;
    for (int row = 0; row < size.rows; ++row) {
        for (int column = 0; column < size.columns; ++column) {
            const auto dots = reference.renderer.DotsAt(row, column, false);
            hearts += dots == heart || dots == underlinedHeart ? 1 : 0;
            cursors += dots[7] == 31 ? 1 : 0;
        }
    }
    ASSERT_GT(hearts, 0);
    ASSERT_EQ(cursors, 1);
    CScriptedDevice device(Script(HostSession()), true);
    m_dialog.ChooseStartView(size, kDefaultModuleTheme);
    RunModal(m_dialog, [&] {
        EXPECT_EQ(ShownPicture(), &m_dialog.ModuleView().Renderer().PanelImage());
        Connect(device);
        EXPECT_TRUE(RunUntil([&] {
            return m_dialog.ModuleView().Renderer().PanelImage() == reference.renderer.PanelImage();
        })) << "frames seen: "
            << LogLines();
        EXPECT_EQ(m_dialog.ModuleView().Model().AddressCounter(), 0x49);
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, ModuleSizeEndToEndTest, ::testing::ValuesIn(kModuleGlassSizes),
                         [](const auto& tested) { return "size_" + std::string(tested.param.name); });

TEST_F(ModuleEndToEndTest, SwitchingDuringACaptureShowsEachModelWhereTheBusIs) {
    const Reference reference(*FindModuleSize("20x4"), kDefaultModuleTheme);
    const Reference blue(*FindModuleSize("20x4"), *FindModuleTheme("blue"));
    CScriptedDevice device(Script(HostSession()) + "pause 60000\n", true);
    RunModal(m_dialog, [&] {
        const QSize classicSize = platform::qt::WindowOf(m_dialog)->size();
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return m_dialog.ModuleView().Model().AddressCounter() == 0x49; }));
        const platform::DibImage classic = m_dialog.Renderer().PanelImage();
        EXPECT_EQ(ShownPicture(), &m_dialog.Renderer().PanelImage());

        Choose(CModuleView::kFirstSizeCommand + 0x70); // 20x4
        EXPECT_EQ(ShownPicture(), &m_dialog.ModuleView().Renderer().PanelImage());
        EXPECT_TRUE(m_dialog.ModuleView().Renderer().PanelImage() == reference.renderer.PanelImage());
        const QWidget& picture = *ControlOf(m_dialog, IDC_PANEL);
        const QSize grown = platform::qt::WindowOf(m_dialog)->size();
        EXPECT_GE(grown.width(), picture.geometry().right() + 1);
        EXPECT_GE(grown.height(), picture.geometry().bottom() + 1);
        EXPECT_GT(grown.height(), classicSize.height());

        Choose(CModuleView::kFirstThemeCommand + 0x10); // blue
        EXPECT_TRUE(m_dialog.ModuleView().Renderer().PanelImage() == blue.renderer.PanelImage());

        Choose(CModuleView::kClassicCommand);
        EXPECT_EQ(ShownPicture(), &m_dialog.Renderer().PanelImage());
        EXPECT_TRUE(m_dialog.Renderer().PanelImage() == classic) << "the classic model kept its state";
        EXPECT_EQ(platform::qt::WindowOf(m_dialog)->size(), classicSize) << "the window shrinks back";
    });
}

TEST_F(ModuleEndToEndTest, BlinkingCursorTurnsWithoutFramesEvery409Point6Milliseconds) {
    CScriptedDevice device(Script(HostSession()) + "instruction 0x0F\n", true);
    m_dialog.ChooseStartView(kDefaultModuleSize, kDefaultModuleTheme);
    RunModal(m_dialog, [&] {
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return m_dialog.ModuleView().Model().IsBlinkOn(); }));
        // The cursor stands on an "s" at row 1, column 5: its top-left dot is lit only in the block half.
        const platform::Rect cell = CModuleRenderer::CellRect(1, 5);
        const auto blockShown = [&] {
            return m_dialog.ModuleView().Renderer().PanelImage().Pixel(cell.x + 2, cell.y + 2) ==
                   kDefaultModuleTheme.dot;
        };
        EXPECT_TRUE(RunUntil(blockShown));
        EXPECT_TRUE(RunUntil([&] { return !blockShown(); }));
        const auto characterSince = std::chrono::steady_clock::now();
        EXPECT_TRUE(RunUntil(blockShown));
        EXPECT_GE(std::chrono::steady_clock::now() - characterSince, std::chrono::milliseconds(380));
    });
}

} // namespace
