#pragma once
// What else follows the capture besides the classic controller: views, logs, recordings.
// Listeners run on the window thread inside the per-frame path, so they must stay cheap.

#include "link/bus_frame.h"

#include <cstdint>
#include <span>

class IFrameListener {
public:
    // A "Connect && Begin" sent its start byte: a new capture starts from the next byte on.
    virtual void OnCaptureBegin() = 0;
    // One whole frame, after the classic controller executed it. eightBit is the width it was
    // read with; transfer is what it decoded to.
    virtual void OnFrame(std::span<const std::uint8_t> frame, bool eightBit, const BusTransfer& transfer) = 0;
    // The bytes of each frame read, as the read delivered them and before the frame is executed:
    // a frame may come in parts. With these a listener sees the stream itself, a trailing partial
    // frame included. Most listeners want whole frames only.
    virtual void OnBytes(std::span<const std::uint8_t>) {}

protected:
    ~IFrameListener() = default;
};
