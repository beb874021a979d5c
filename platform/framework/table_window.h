#pragma once
// A window of its own listing rows in columns, fed by a source that it asks for new rows on its own
// timer: the source's producer never waits for the window. Rows are formatted only when shown.
#include "platform/framework/dialog.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a window of that size goes beside the owner's frame on a screen's free area: to its right
// when it fits there, else to its left, else where it fits best (kept inside the area, overlapping
// the owner as little as the area allows). Pixels, frames included.
PixelRect PlaceBeside(const PixelRect& owner, int width, int height, const PixelRect& screen);

class ITableSource {
public:
    struct Change {
        bool reset = false;       // every row is new: forget what was shown
        std::size_t dropped = 0;  // rows gone from the top (the oldest)
        std::size_t appended = 0; // rows added at the bottom
    };
    // What is new since the last Accept; the rows do not change until Accept takes it in.
    virtual Change Pending() const = 0;
    // Takes in that change, or a part of it: the drop alone, then the appends alone.
    virtual void Accept(const Change& change) = 0;
    virtual std::size_t RowCount() const = 0;
    virtual std::u16string Cell(std::size_t row, std::size_t column) const = 0;
    // All rows as CSV; false when the file cannot be written.
    virtual bool SaveCsv(const std::string& path) const = 0;

protected:
    ~ITableSource() = default;
};

class CTableWindow {
public:
    CTableWindow(std::u16string title, std::vector<std::u16string> columns, ITableSource& source);
    ~CTableWindow();
    CTableWindow(const CTableWindow&) = delete;
    CTableWindow& operator=(const CTableWindow&) = delete;

    static constexpr int kRefreshMs = 100;

    // Shows the window beside the owner's (bringing it to the front when it is up already). Escape
    // and its Close button hide it again.
    void Show(CDialogEx& owner);
    bool IsVisible() const;
    // Paused, the list stands still; the source keeps collecting.
    void SetPaused(bool paused);
    bool IsPaused() const;
    // One refresh, as the window's timer makes it.
    void Refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
