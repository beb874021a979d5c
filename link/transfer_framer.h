#pragma once
// The one place where a byte stream becomes transfers: it holds the bytes of a frame until the frame
// is whole, sizes each frame by the interface width (8-bit at each start, then what function sets
// say), decodes it and hands it to every sink. Sources only deliver bytes; sinks only receive.

#include "bus/bus_transfer.h"
#include "bus/interface_width.h"
#include "link/bus_frame.h"
#include "link/transfer_sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class CTransferFramer {
public:
    // Sinks are few and fixed once the window is built; a plain array keeps the per-frame loop flat.
    static constexpr std::size_t kMaxSinks = 8;
    // Bytes held at most: one read's chunk behind the part of a frame still waiting for its rest.
    static constexpr std::size_t kChunk = 4096;
    static constexpr std::size_t kCapacity = kChunk + CBusFrameDecoder::kMaxFrameSize;

    // eightBit: the width until the first start, for a receiver that must agree with a model that
    // has not been started yet.
    explicit CTransferFramer(bool eightBit = true) : m_width(eightBit) {}

    // Sinks hear of everything in the order they were added; false when all places are taken.
    bool AddSink(ITransferSink& sink);

    // A new capture: 8-bit again, and every sink starts over. Held bytes are dropped.
    void Begin();
    // Held bytes are dropped (the source dropped what came with them).
    void DropHeld() { m_head = m_tail = 0; }
    // Bytes that follow the ones held; returns how many were taken (at most Room()). Frames taken
    // from here on carry timeNs, the moment these bytes arrived, if the source knows it: a source
    // that times each frame feeds frame by frame.
    std::size_t Feed(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> timeNs = std::nullopt);
    std::size_t Room() const { return kCapacity - (m_tail - m_head); }
    // True when a whole frame, by the width in force now, is held.
    bool HasFrame() const { return m_tail - m_head >= CBusFrameDecoder::FrameSize(m_width.IsEightBit()); }
    // Hands the next whole frame to every sink; false when none is held. The width is taken afresh
    // for each frame, so a function set is followed from the next frame on, in either direction.
    bool TakeFrame();
    // A transfer a timed link decoded whole, with its time. Sinks get it with the frame the default
    // protocol carries it in, so frame-level sinks need no road of their own. fourBit: the device
    // saw two nibble cycles. Held bytes of the default protocol are not touched.
    void TakeTransfer(const TimedTransfer& transfer, bool fourBit);
    // The device granted a timed link: from here on transfers come with its times.
    void TimedLinkStarted();
    // Transfers the device lost, reported by it.
    void ReportLoss(std::uint32_t transfers, std::uint64_t firstNs);
    // Tells every sink that the tick's transfers are all out.
    void EndTick();

    bool IsEightBit() const { return m_width.IsEightBit(); }

private:
    std::array<ITransferSink*, kMaxSinks> m_sinks{};
    std::size_t m_sinkCount = 0;
    std::array<std::uint8_t, kCapacity> m_held{};
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    std::optional<std::uint64_t> m_timeNs;
    CInterfaceWidth m_width;
};
