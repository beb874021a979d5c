#pragma once
// The classic road of every frame: the main window's frame log and data exchange, the classic
// controller and its visible rows, and the panel, drawn once a tick.

#include "lcd/lcd_controller.h"
#include "link/capture_window.h"
#include "link/transfer_sink.h"
#include "render/panel_renderer.h"

class CClassicSink final : public ITransferSink {
public:
    CClassicSink(CLcdController& controller, CPanelRenderer& renderer, ICaptureWindow& window)
        : m_controller(controller), m_renderer(renderer), m_window(window) {}

    // The controller is reset (display off) and the panel shows it blank at once.
    void OnCaptureBegin() override;
    // In this order: the frame's log line, the data exchange, the controller, the visible rows.
    void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& transfer) override;
    // Repaints come between ticks: one drawing after the tick's frames shows exactly what one after
    // each frame would.
    void OnTickEnd() override { m_renderer.Render(); }

private:
    CLcdController& m_controller;
    CPanelRenderer& m_renderer;
    ICaptureWindow& m_window;
};
