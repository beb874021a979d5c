#pragma once
// Whatever follows a capture: the classic model and its panel, the module model and its glass, the
// transfer log, the recording. The framer gives every sink the same calls in the same order. Sinks
// run on the window thread inside the per-frame path: OnTransfer stays cheap, and a view draws only
// at OnTickEnd, since the screen shows only the last drawing before a repaint anyway.

#include "bus/bus_transfer.h"

#include <cstdint>
#include <span>

class ITransferSink {
public:
    // A capture starts: the interface is 8-bit again and the next byte begins a frame.
    virtual void OnCaptureBegin() = 0;
    // The stream's bytes as the source delivered them, before the frames they complete: a frame may
    // come in parts. With these a sink sees the stream itself, a trailing partial frame included.
    virtual void OnBytes(std::span<const std::uint8_t>) {}
    // One whole frame: its bytes, the width it was read with, and what it decoded to.
    virtual void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& transfer) = 0;
    // The device granted a timed link after the capture began: every transfer from here on carries
    // the device's time, nanoseconds since the timed start.
    virtual void OnTimedLink() {}
    // The device reported that it lost transfers (a timed link's loss record): how many, and the
    // time of the first, nanoseconds since the capture began.
    virtual void OnLoss(std::uint32_t /*transfers*/, std::uint64_t /*firstNs*/) {}
    // The transfers of a tick have all been handed over: the moment to draw.
    virtual void OnTickEnd() {}

protected:
    ~ITransferSink() = default;
};
