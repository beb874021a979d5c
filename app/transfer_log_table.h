#pragma once
// The transfer log window's rows: a copy of the log's compact records, taken in on the window's
// own timer and bounded; cells are formatted only when the window shows them or saves them.

#include "app/timing_marks.h"
#include "app/transfer_log.h"
#include "platform/framework/table_window.h"

#include <deque>
#include <string>
#include <vector>

class CTransferLogTable final : public platform::ITableSource {
public:
    static constexpr std::size_t kMaxRows = 100000;
    enum Column : std::size_t { kTime, kDirection, kRegister, kValue, kMeaning, kTiming, kColumns };

    // With marks, the timing column shows a timed source's findings for each row; without, it
    // stays empty.
    explicit CTransferLogTable(const CTransferLog& log, const CTimingMarks* marks = nullptr)
        : m_log(log), m_marks(marks) {}

    static std::vector<std::u16string> ColumnTitles();

    Change Pending() const override;
    void Accept(const Change& change) override;
    std::size_t RowCount() const override { return m_rows.size(); }
    std::u16string Cell(std::size_t row, std::size_t column) const override;
    bool SaveCsv(const std::string& path) const override;

    // The same text SaveCsv writes: a header line, then one line a row.
    std::string CsvText() const;
    std::string CellText(std::size_t row, std::size_t column) const;

private:
    // The first record of the log not yet taken in.
    std::uint64_t NextToTake() const;
    // The log's index of a row: rows are the log's records up to m_next, without gaps.
    std::uint64_t TransferIndex(std::size_t row) const { return m_next - m_rows.size() + row; }

    const CTransferLog& m_log;
    const CTimingMarks* const m_marks;
    std::deque<TransferRecord> m_rows;
    std::uint64_t m_generation = 0;
    std::uint64_t m_next = 0;
};
