#include "app/module_view.h"

#include <string>

namespace {

constexpr unsigned kCommandStep = 0x10;

unsigned SizeCommand(std::size_t index) {
    return CModuleView::kFirstSizeCommand + kCommandStep * static_cast<unsigned>(index);
}

unsigned ThemeCommand(std::size_t index) {
    return CModuleView::kFirstThemeCommand + kCommandStep * static_cast<unsigned>(index);
}

std::u16string Widened(std::string_view text) {
    return {text.begin(), text.end()};
}

std::u16string ThemeText(const ModuleTheme& theme) {
    std::u16string text = Widened(theme.name) + u" backlight";
    text[0] = static_cast<char16_t>(text[0] - u'a' + u'A');
    return text;
}

} // namespace

CModuleView::Clock CModuleView::SteadyClock() {
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    };
}

CModuleView::CModuleView(platform::CDialogEx& dialog, const CPanelRenderer& classic, Clock clock)
    : m_dialog(dialog), m_classic(classic), m_clock(std::move(clock)), m_renderer(m_model, dialog) {}

void CModuleView::ChooseStart(const ModuleSize& size, const ModuleTheme& theme) {
    m_size = &size;
    m_theme = &theme;
    m_loaded = false;
    m_startInModule = true;
}

void CModuleView::ChooseTheme(const ModuleTheme& theme) {
    m_theme = &theme;
    m_loaded = false;
}

void CModuleView::AddMenuItems(platform::CSystemMenu* menu) {
    if (menu != nullptr) {
        menu->AppendSeparator();
        menu->AppendCheckItem(kClassicCommand, u"Classic view", false);
        for (std::size_t i = 0; i < kModuleGlassSizes.size(); ++i) {
            menu->AppendCheckItem(SizeCommand(i), u"Module view " + Widened(kModuleGlassSizes[i].name), false);
        }
        menu->AppendSeparator();
        for (std::size_t i = 0; i < kModuleThemes.size(); ++i) {
            menu->AppendCheckItem(ThemeCommand(i), ThemeText(kModuleThemes[i]), false);
        }
    }
    UpdateChecks();
}

void CModuleView::ShowStartView() {
    if (m_startInModule) {
        ShowModule();
    }
    UpdateChecks();
}

bool CModuleView::OnSysCommand(unsigned command) {
    if (command == kClassicCommand) {
        ShowClassic();
    } else if (command >= SizeCommand(0) && command < SizeCommand(kModuleGlassSizes.size())) {
        m_size = &kModuleGlassSizes[(command - kFirstSizeCommand) / kCommandStep];
        m_loaded = false;
        ShowModule();
    } else if (command >= ThemeCommand(0) && command < ThemeCommand(kModuleThemes.size())) {
        m_theme = &kModuleThemes[(command - kFirstThemeCommand) / kCommandStep];
        m_loaded = false;
        if (m_shown) {
            ShowModule();
        }
    } else {
        return false;
    }
    UpdateChecks();
    return true;
}

void CModuleView::OnBlinkTimer() {
    if (!m_shown) {
        m_dialog.KillTimer(kBlinkTimerId);
        return;
    }
    Render();
    ScheduleBlink();
}

void CModuleView::OnCaptureBegin() {
    m_model.Reset();
    Render();
}

void CModuleView::OnTransfer(std::span<const std::uint8_t>, bool, const TimedTransfer& transfer) {
    m_model.Execute(transfer.transfer);
}

// The glass is drawn once after the tick's transfers, as the classic panel is.
void CModuleView::OnTickEnd() {
    Render();
}

// The model has been running all along: the glass shows it from where the bus is now.
void CModuleView::ShowModule() {
    if (!m_loaded) {
        m_renderer.LoadImages(*m_size, *m_theme);
        m_loaded = true;
    }
    m_shown = true;
    m_renderedGeneration = m_model.Generation() - 1; // draw now
    Render();
    m_dialog.SetPictureImage(kPanelControlId, m_renderer.PanelImage());
    m_dialog.FitWindowToControl(kPanelControlId);
    m_dialog.InvalidateWindow();
    ScheduleBlink();
}

void CModuleView::ShowClassic() {
    m_shown = false;
    m_dialog.KillTimer(kBlinkTimerId);
    m_dialog.SetPictureImage(kPanelControlId, m_classic.PanelImage());
    m_dialog.FitWindowToControl(kPanelControlId);
    m_dialog.InvalidateWindow();
}

// Only while shown, and only when a transfer may have changed the glass or the blink turned.
void CModuleView::Render() {
    if (!m_shown) {
        return;
    }
    const bool phase = BlockPhase();
    if (m_model.Generation() == m_renderedGeneration && phase == m_renderedPhase) {
        return;
    }
    m_renderer.Render(phase);
    m_renderedGeneration = m_model.Generation();
    m_renderedPhase = phase;
}

// The timer is set anew for the next turn of the blink, so the view wakes twice in 819.2 ms.
void CModuleView::ScheduleBlink() {
    const auto half = CModuleRenderer::kBlinkHalfPeriod;
    const auto untilTurn = half - m_clock() % half;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(untilTurn).count() + 1;
    m_dialog.SetTimer(kBlinkTimerId, static_cast<int>(ms));
}

void CModuleView::UpdateChecks() {
    platform::CSystemMenu* const menu = m_dialog.GetSystemMenu();
    if (menu == nullptr) {
        return;
    }
    menu->CheckItem(kClassicCommand, !m_shown);
    for (std::size_t i = 0; i < kModuleGlassSizes.size(); ++i) {
        menu->CheckItem(SizeCommand(i), m_shown && m_size == &kModuleGlassSizes[i]);
    }
    for (std::size_t i = 0; i < kModuleThemes.size(); ++i) {
        menu->CheckItem(ThemeCommand(i), m_theme == &kModuleThemes[i]);
        menu->EnableItem(ThemeCommand(i), m_shown); // the classic panel has its own colours
    }
}

std::vector<std::vector<std::uint8_t>> ShownRows(const CModuleView& view, const CLcdController& classic) {
    std::vector<std::vector<std::uint8_t>> rows;
    if (!view.IsModuleShown()) {
        for (int row = 0; row < CLcdController::kRows; ++row) {
            const auto codes = classic.VisibleRow(row);
            rows.emplace_back(codes.begin(), codes.end());
        }
        return rows;
    }
    const ModuleSize& size = view.Size();
    for (int row = 0; row < size.rows; ++row) {
        std::vector<std::uint8_t>& codes = rows.emplace_back();
        for (int column = 0; column < size.columns; ++column) {
            const int code = view.Model().ShownCode(size.Address(row, column));
            codes.push_back(code < 0 ? std::uint8_t{0x20} : static_cast<std::uint8_t>(code));
        }
    }
    return rows;
}
