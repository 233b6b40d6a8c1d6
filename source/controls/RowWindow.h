// SPDX-License-Identifier: MIT
#pragma once
// The window of rows a grid gives its view of a recordset too large to give whole: at most
// size() rows, starting at the recordset's row first(). Row r of the window is the recordset's
// row first() + r. A recordset of size() rows or fewer is the window itself (first() stays 0).
//
// The recordset's row count is passed in, not kept: it is the recordset's to know, and it may
// grow while the rows are shown.
#include <algorithm>
#include <cstdint>
#include <optional>

namespace controls {

class RowWindow {
public:
    static constexpr int kDefaultRows = 100000;
    // Enough for a screen of the smallest rows with room to spare on both sides.
    static constexpr int kMinRows = 1024;

    constexpr explicit RowWindow(int size = kDefaultRows) : m_size(std::max(size, kMinRows)) {}

    constexpr int size() const { return m_size; }
    constexpr int64_t first() const { return m_first; }

    // At least kMinRows. A new size puts the window back at the top; false when it is unchanged.
    constexpr bool setSize(int rows)
    {
        rows = std::max(rows, kMinRows);
        if (rows == m_size)
            return false;
        m_size = rows;
        m_first = 0;
        return true;
    }
    constexpr void reset() { m_first = 0; }

    // The rows the window holds of `total`, and whether it holds fewer than all of them.
    constexpr int rows(int64_t total) const { return int(std::clamp<int64_t>(total, 0, m_size)); }
    constexpr bool windowed(int64_t total) const { return total > m_size; }

    constexpr int64_t toRecord(int row) const { return m_first + row; }
    // -1 when the record lies outside the window.
    constexpr int toRow(int64_t record, int64_t total) const
    {
        const int64_t row = record - m_first;
        return row >= 0 && row < rows(total) ? int(row) : -1;
    }

    // `first` kept within the rows: the window never runs past the last one.
    constexpr int64_t clampFirst(int64_t first, int64_t total) const
    {
        return std::clamp<int64_t>(first, 0, std::max<int64_t>(0, total - rows(total)));
    }
    constexpr void moveTo(int64_t first, int64_t total) { m_first = clampFirst(first, total); }

    // Where the window should start for the `screen` rows from `top` to be shown with a quarter
    // of the window to spare on either side (less at the ends of the rows): nothing when it may
    // stay where it is, else the start that centres the screen in it.
    constexpr std::optional<int64_t> follow(int64_t top, int screen, int64_t total) const
    {
        const int window = rows(total);
        if (total <= window)
            return std::nullopt;
        const int margin = window / 4;
        const int64_t bottom = top + screen; // one past the last row on screen
        const bool roomAbove = m_first == 0 || top - m_first >= margin;
        const bool roomBelow = m_first + window >= total || m_first + window - bottom >= margin;
        if (roomAbove && roomBelow && top >= m_first && bottom <= m_first + window)
            return std::nullopt;
        const int64_t want = std::clamp<int64_t>(top + screen / 2 - window / 2, 0, total - window);
        if (want == m_first)
            return std::nullopt;
        return want;
    }

    constexpr bool operator==(const RowWindow&) const = default;

private:
    int m_size;
    int64_t m_first = 0;
};

} // namespace controls
