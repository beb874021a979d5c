#include "app/transfer_log.h"

#include "app/screen_text.h"

#include <array>
#include <bit>
#include <cstdio>

namespace {

std::string Hex(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
    return text.data();
}

std::string OnOff(std::string_view what, bool on) {
    return std::string(what) + (on ? " on" : " off");
}

std::string InstructionMeaning(std::uint8_t v) {
    switch (std::bit_width(v)) {
    case 0:
        return "No instruction";
    case 1:
        return "Clear display";
    case 2:
        return "Return home";
    case 3:
        return std::string("Entry mode set: ") + ((v & 0x02U) != 0 ? "increment" : "decrement") +
               ((v & 0x01U) != 0 ? ", display shift" : ", no shift");
    case 4:
        return "Display control: " + OnOff("display", (v & 0x04U) != 0) + ", " + OnOff("cursor", (v & 0x02U) != 0) +
               ", " + OnOff("blink", (v & 0x01U) != 0);
    case 5:
        return std::string((v & 0x08U) != 0 ? "Display shift: " : "Cursor shift: ") +
               ((v & 0x04U) != 0 ? "right" : "left");
    case 6:
        return std::string("Function set: ") + ((v & 0x10U) != 0 ? "8-bit, " : "4-bit, ") +
               ((v & 0x08U) != 0 ? "2 lines, " : "1 line, ") + ((v & 0x04U) != 0 ? "5x10 dots" : "5x8 dots");
    case 7:
        return "Set CGRAM address " + Hex(static_cast<std::uint8_t>(v & 0x3FU));
    default:
        return "Set DDRAM address " + Hex(static_cast<std::uint8_t>(v & 0x7FU));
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
    const BusTransfer& t = record.transfer;
    if (!t.rs) {
        if (t.rw) {
            return std::string("Read busy flag and address: ") + ((t.value & 0x80U) != 0 ? "busy" : "not busy") +
                   ", address " + Hex(static_cast<std::uint8_t>(t.value & 0x7FU));
        }
        return InstructionMeaning(t.value);
    }
    if (t.rw) {
        return "Read data " + CodeText(t.value);
    }
    if (record.toCharacterGenerator) {
        return "CGRAM data " + Hex(t.value);
    }
    return "Data " + CodeText(t.value);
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
}

void CTransferLog::OnFrame(std::span<const std::uint8_t>, bool eightBit, const BusTransfer& transfer) {
    TransferRecord& record = m_ring[m_total & (kCapacity - 1)];
    record.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_begin).count();
    record.transfer = transfer;
    record.eightBit = eightBit;
    record.toCharacterGenerator = m_toCharacterGenerator;
    ++m_total;
    // Set CGRAM address sends the data writes that follow to the character generator; set DDRAM
    // address sends them back to the display.
    if (!transfer.rs && !transfer.rw && transfer.value >= 0x40) {
        m_toCharacterGenerator = transfer.value < 0x80;
    }
}
