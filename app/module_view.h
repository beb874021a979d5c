#pragma once
// The module view: a model of a real HD44780U module that follows every frame beside the classic
// one, and, when the window menu chooses it, its glass in the panel's place. The classic view
// stays the default and keeps running, so switching back shows its state.

#include "lcd/lcd_controller.h"
#include "lcd/module_controller.h"
#include "lcd/module_size.h"
#include "link/transfer_sink.h"
#include "platform/framework/dialog.h"
#include "render/module_look.h"
#include "render/module_renderer.h"
#include "render/panel_renderer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class CModuleView final : public ITransferSink {
public:
    // Window-menu commands, multiples of 16.
    static constexpr unsigned kClassicCommand = 0x0200;
    static constexpr unsigned kFirstSizeCommand = 0x0210;  // + 0x10 per size, in the order of kModuleGlassSizes
    static constexpr unsigned kFirstThemeCommand = 0x02A0; // + 0x10 per theme, in the order of kModuleThemes
    // Wakes the view at each turn of the blink while the module view is shown.
    static constexpr int kBlinkTimerId = 103;
    static constexpr int kPanelControlId = CPanelRenderer::kPanelControlId;

    // Time since any fixed start; the blink phase is read from it.
    using Clock = std::function<std::chrono::microseconds()>;
    static Clock SteadyClock();

    CModuleView(platform::CDialogEx& dialog, const CPanelRenderer& classic, Clock clock = SteadyClock());

    // Before the dialog runs: start in the module view with this glass and backlight.
    void ChooseStart(const ModuleSize& size, const ModuleTheme& theme);
    // Before the dialog runs: the backlight a module view shows in, the classic view still first.
    void ChooseTheme(const ModuleTheme& theme);
    // While the window initialises: the view's items go on the window menu (null: none)...
    void AddMenuItems(platform::CSystemMenu* menu);
    // ...and once the classic panel is shown, the chosen start view replaces it.
    void ShowStartView();
    // A window-menu command (low four bits cleared); false when it is none of the view's.
    bool OnSysCommand(unsigned command);
    void OnBlinkTimer();

    void OnCaptureBegin() override;
    void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& transfer) override;
    void OnTickEnd() override;

    bool IsModuleShown() const { return m_shown; }
    const ModuleSize& Size() const { return *m_size; }
    const ModuleTheme& Theme() const { return *m_theme; }
    const CModuleController& Model() const { return m_model; }
    const CModuleRenderer& Renderer() const { return m_renderer; }
    // The picture the panel control shows now: the glass in the module view, else the classic panel.
    const platform::DibImage& ShownPanel() const { return m_shown ? m_renderer.PanelImage() : m_classic.PanelImage(); }
    bool BlockPhase() const { return CModuleRenderer::BlinkBlockPhase(m_clock()); }

private:
    void ShowModule();
    void ShowClassic();
    void Render();
    void ScheduleBlink();
    void UpdateChecks();

    platform::CDialogEx& m_dialog;
    const CPanelRenderer& m_classic;
    Clock m_clock;
    CModuleController m_model;
    CModuleRenderer m_renderer;
    const ModuleSize* m_size = &kDefaultModuleSize;
    const ModuleTheme* m_theme = &kDefaultModuleTheme;
    bool m_startInModule = false;
    bool m_shown = false;
    bool m_loaded = false; // the renderer holds the picture of m_size in m_theme
    std::uint32_t m_renderedGeneration = 0;
    bool m_renderedPhase = false;
};

// The rows of codes the window shows now: the glass's rows in the module view (a cell whose line is
// not driven reads as a space), else the classic model's two visible rows.
std::vector<std::vector<std::uint8_t>> ShownRows(const CModuleView& view, const CLcdController& classic);
