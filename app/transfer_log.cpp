#include "app/transfer_log.h"

#include "app/screen_text.h"
#include "bus/hd44780.h"

#include <array>
#include <cstdio>

namespace {

using hd44780::Kind;

std::string Hex(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
    return text.data();
}

std::string OnOff(std::string_view what, bool on) {
    return std::string(what) + (on ? " on" : " off");
}

std::string InstructionMeaning(const hd44780::Instruction& in) {
    switch (in.kind) {
    case Kind::ClearDisplay:
        return "Clear display";
    case Kind::ReturnHome:
        return "Return home";
    case Kind::EntryModeSet:
        return std::string("Entry mode set: ") + (in.Increment() ? "increment" : "decrement") +
               (in.ShiftOnWrite() ? ", display shift" : ", no shift");
    case Kind::DisplayControl:
        return "Display control: " + OnOff("display", in.DisplayOn()) + ", " + OnOff("cursor", in.CursorOn()) + ", " +
               OnOff("blink", in.BlinkOn());
    case Kind::CursorOrDisplayShift:
        return std::string(in.ShiftsDisplay() ? "Display shift: " : "Cursor shift: ") +
               (in.ShiftsRight() ? "right" : "left");
    case Kind::FunctionSet:
        return std::string("Function set: ") + (in.EightBit() ? "8-bit, " : "4-bit, ") +
               (in.TwoLines() ? "2 lines, " : "1 line, ") + (in.TallFont() ? "5x10 dots" : "5x8 dots");
    case Kind::SetCgramAddress:
        return "Set CGRAM address " + Hex(in.CgramAddress());
    case Kind::SetDdramAddress:
        return "Set DDRAM address " + Hex(in.DdramAddress());
    default:
        return "No instruction"; // 0x00; reads and data are told apart before
    }
}

// The code, and what the character set shows for it where that reads plainly.
std::string CodeText(std::uint8_t code) {
    if (IsPlainRowCode(code)) {
        return Hex(code) + " '" + static_cast<char>(code) + "'";
    }
    if (code < 0x08) {
        return Hex(code) + " (custom character " + std::to_string(code) + ")";
    }
    return Hex(code);
}

} // namespace

std::string TransferMeaning(const TransferRecord& record) {
    if (record.lostBefore > 0) {
        TransferRecord rest = record;
        rest.lostBefore = 0;
        return "[the device lost " + std::to_string(record.lostBefore) + " transfers before this one] " +
               TransferMeaning(rest);
    }
    const hd44780::Instruction in = hd44780::Decode(record.transfer);
    switch (in.kind) {
    case Kind::ReadBusyFlagAndAddress:
        return std::string("Read busy flag and address: ") + (in.Busy() ? "busy" : "not busy") + ", address " +
               Hex(in.AddressCounter());
    case Kind::ReadData:
        return "Read data " + CodeText(in.value);
    case Kind::WriteData:
        return record.toCharacterGenerator ? "CGRAM data " + Hex(in.value) : "Data " + CodeText(in.value);
    default:
        return InstructionMeaning(in);
    }
}

std::string TransferTime(const TransferRecord& record) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%lld.%06lld", static_cast<long long>(record.nanoseconds / 1000000000),
                  static_cast<long long>(record.nanoseconds % 1000000000 / 1000));
    return text.data();
}

std::string TransferDirection(const TransferRecord& record) {
    return record.transfer.rw ? "Read" : "Write";
}

std::string TransferRegister(const TransferRecord& record) {
    return record.transfer.rs ? "Data" : "Instruction";
}

std::string TransferValue(const TransferRecord& record) {
    return Hex(record.transfer.value);
}

CTransferLog::CTransferLog() : m_ring(kCapacity) {}

void CTransferLog::OnCaptureBegin() {
    ++m_generation;
    m_total = 0;
    m_begin = Clock::now();
    m_toCharacterGenerator = false;
    m_captureTimes.reset();
    m_lost = 0;
}

void CTransferLog::OnLoss(std::uint32_t transfers, std::uint64_t /*firstNs*/) {
    m_lost += transfers;
}

void CTransferLog::OnTransfer(std::span<const std::uint8_t>, bool eightBit, const TimedTransfer& timed) {
    const BusTransfer& transfer = timed.transfer;
    TransferRecord& record = m_ring[m_total & (kCapacity - 1)];
    if (timed.timeNs) {
        record.nanoseconds = static_cast<std::int64_t>(*timed.timeNs);
    } else if (m_captureTimes && m_total < m_captureTimes->size()) {
        record.nanoseconds = static_cast<std::int64_t>((*m_captureTimes)[static_cast<std::size_t>(m_total)]);
    } else {
        record.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_begin).count();
    }
    record.transfer = transfer;
    record.eightBit = eightBit;
    record.toCharacterGenerator = m_toCharacterGenerator;
    record.lostBefore = m_lost;
    m_lost = 0;
    ++m_total;
    const hd44780::Ram ram = hd44780::Decode(transfer).SelectedRam();
    if (ram != hd44780::Ram::Unchanged) {
        m_toCharacterGenerator = ram == hd44780::Ram::Cgram;
    }
}
