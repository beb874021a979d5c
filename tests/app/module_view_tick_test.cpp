// The module view as a sink of the framer, in the offscreen window: its model follows every
// transfer, but the glass is drawn once a tick, after the tick's transfers, not once a frame.
#include "app/module_view.h"
#include "app/tessary_dlg.h"
#include "link/transfer_framer.h"
#include "tests/framework/test_application.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace tessary_test;

// The glass renderer invalidates the window once for each drawing that changed a cell.
class CountingDlg final : public CTessaryDlg {
public:
    void InvalidateWindow() override {
        ++invalidations;
        CTessaryDlg::InvalidateWindow();
    }
    int invalidations = 0;
};

std::vector<std::uint8_t> Frames(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> transfers) {
    std::vector<std::uint8_t> bytes;
    for (const auto& [control, value] : transfers) {
        bytes.push_back(control);
        bytes.push_back(value);
    }
    return bytes;
}

class ModuleViewTickTest : public ::testing::Test {
protected:
    // Feeds one tick's frames and takes them all, leaving the tick's end to the test.
    void Frames(const std::vector<std::uint8_t>& bytes) {
        m_framer.Feed(bytes);
        while (m_framer.TakeFrame()) {
        }
    }

    const bool m_applicationReady = (Application(), true);
    CountingDlg m_dialog;
    // A still clock: the blink never turns, so every drawing comes from a transfer.
    CModuleView m_view{m_dialog, m_dialog.Renderer(), [] { return std::chrono::microseconds{0}; }};
    CTransferFramer m_framer;
};

TEST_F(ModuleViewTickTest, TheGlassIsDrawnOnceATickAfterItsTransfersNotOnceAFrame) {
    RunModal(m_dialog, [this] {
        ASSERT_TRUE(m_framer.AddSink(m_view));
        ASSERT_TRUE(m_view.OnSysCommand(CModuleView::kFirstSizeCommand));
        m_framer.Begin();
        m_framer.EndTick();
        const platform::DibImage blank = m_view.Renderer().PanelImage();
        m_dialog.invalidations = 0;

        // Function set, display on with the cursor, then "HELLO": seven transfers that each change the glass.
        Frames(::Frames({{0x00, 0x38}, {0x00, 0x0E}, {0x02, 'H'}, {0x02, 'E'}, {0x02, 'L'}, {0x02, 'L'}, {0x02, 'O'}}));
        EXPECT_EQ(m_view.Model().AddressCounter(), 5) << "the model follows every transfer at once";
        EXPECT_EQ(m_dialog.invalidations, 0) << "no drawing before the tick ends";
        EXPECT_EQ(m_view.Renderer().PanelImage(), blank);
        m_framer.EndTick();
        EXPECT_EQ(m_dialog.invalidations, 1);
        EXPECT_NE(m_view.Renderer().PanelImage(), blank);

        // A tick of busy-flag reads changes nothing on the glass: nothing is drawn.
        Frames(::Frames({{0x01, 0x05}, {0x01, 0x05}, {0x01, 0x05}}));
        m_framer.EndTick();
        EXPECT_EQ(m_dialog.invalidations, 1);

        // The next tick's letters: one more drawing for all of them.
        Frames(::Frames({{0x02, '!'}, {0x02, '!'}}));
        m_framer.EndTick();
        EXPECT_EQ(m_dialog.invalidations, 2);
    });
}

} // namespace
