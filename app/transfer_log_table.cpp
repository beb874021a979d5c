#include "app/transfer_log_table.h"

#include "platform/file_path.h"

#include <algorithm>
#include <fstream>

namespace {

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

std::vector<std::u16string> CTransferLogTable::ColumnTitles() {
    return {u"Time (s)", u"R/W", u"Register", u"Value", u"Meaning", u"Timing"};
}

std::uint64_t CTransferLogTable::NextToTake() const {
    return std::max(m_next, m_log.Oldest());
}

platform::ITableSource::Change CTransferLogTable::Pending() const {
    if (m_log.Generation() != m_generation) {
        return {true, 0, 0};
    }
    const auto appended = static_cast<std::size_t>(m_log.Total() - NextToTake());
    if (appended >= kMaxRows) {
        return {true, 0, 0};
    }
    const std::size_t overflow = m_rows.size() + appended > kMaxRows ? m_rows.size() + appended - kMaxRows : 0;
    return {false, overflow, appended};
}

void CTransferLogTable::Accept(const Change& change) {
    if (change.reset) {
        m_rows.clear();
        m_generation = m_log.Generation();
        m_next = m_log.Total() > kMaxRows ? m_log.Total() - kMaxRows : 0;
        Accept({false, 0, static_cast<std::size_t>(m_log.Total() - NextToTake())});
        return;
    }
    m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(std::min(change.dropped, m_rows.size())));
    const std::uint64_t first = NextToTake();
    for (std::uint64_t index = first; index < first + change.appended; ++index) {
        m_rows.push_back(m_log.At(index));
    }
    m_next = first + change.appended;
}

std::string CTransferLogTable::CellText(std::size_t row, std::size_t column) const {
    if (row >= m_rows.size()) {
        return {};
    }
    const TransferRecord& record = m_rows[row];
    switch (column) {
    case kTime:
        return TransferTime(record);
    case kDirection:
        return TransferDirection(record);
    case kRegister:
        return TransferRegister(record);
    case kValue:
        return TransferValue(record);
    case kMeaning:
        return TransferMeaning(record);
    case kTiming:
        return m_marks != nullptr ? m_marks->Text(TransferIndex(row)) : std::string();
    default:
        return {};
    }
}

std::u16string CTransferLogTable::Cell(std::size_t row, std::size_t column) const {
    const std::string text = CellText(row, column);
    return {text.begin(), text.end()}; // the texts are ASCII
}

std::string CTransferLogTable::CsvText() const {
    std::string text = "time_s,direction,register,value,meaning,timing\n";
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        for (std::size_t column = 0; column < kColumns; ++column) {
            text += CsvField(CellText(row, column)) + (column + 1 < kColumns ? "," : "\n");
        }
    }
    return text;
}

bool CTransferLogTable::SaveCsv(const std::string& path) const {
    std::ofstream file(platform::PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    file << CsvText();
    file.close();
    return !file.fail();
}
