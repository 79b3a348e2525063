#include "client/core/match/thecode.hpp"

#include <algorithm>
#include <optional>

#include "client/core/match/data_files.hpp"
#include "client/core/replay/replay_file.hpp"
#include "common/log.hpp"

namespace client {
namespace {

// The row a motion looks at and the column it starts from, or nothing when
// the position lies off the text.
struct Start {
    std::string_view line;
    std::int64_t column;
};

std::optional<Start> MotionStart(const std::vector<std::string>& lines, const float x, const float y) {
    const std::int64_t column = ToPixel(x / ColumnWidth);
    const std::int64_t row = ToPixel(y / CellSize);
    if (row < 0 || row >= static_cast<std::int64_t>(lines.size()) || column < 0) return std::nullopt;
    return Start{lines[static_cast<std::size_t>(row)], column};
}

float ColumnX(const std::int64_t column) {
    return static_cast<float>(column * ColumnWidth);
}

}  // namespace

TheCode::TheCode(const std::string_view text) : lines(SplitLines(text)), hash(PageHash(text)) {}

// The column just after the first space at or right of the start, while
// that column lies inside the line.
float TheCode::NextWordAtBeginningMapPosition(const float x, const float y) const {
    const auto start = MotionStart(lines, x, y);
    if (!start) return x;
    const auto length = static_cast<std::int64_t>(start->line.size());
    bool found = false;
    for (std::int64_t c = start->column;; ++c) {
        if (c >= length) return x;
        if (found) return ColumnX(c);
        if (start->line[static_cast<std::size_t>(c)] == ' ') found = true;
    }
}

// Passes left over the first space at or left of the start, then stops after
// the next space to the left, or at column 1 when it reaches column 0.
float TheCode::PreviousWordAtBeginningMapPosition(const float x, const float y) const {
    const auto start = MotionStart(lines, x, y);
    if (!start) return x;
    const auto length = static_cast<std::int64_t>(start->line.size());
    bool found = false;
    for (std::int64_t c = start->column; c >= 0; --c) {
        if (c >= length) return x;
        const bool space = start->line[static_cast<std::size_t>(c)] == ' ';
        if (found) {
            if (space) return ColumnX(c + 1);
            if (c == 0) return ColumnX(1);
        }
        if (!found && space) found = true;
    }
    return x;
}

// The last column of the word after the first space at or right of the start.
float TheCode::NextWordAtEndMapPosition(const float x, const float y) const {
    const auto start = MotionStart(lines, x, y);
    if (!start) return x;
    const auto length = static_cast<std::int64_t>(start->line.size());
    bool found = false;
    for (std::int64_t c = start->column;; ++c) {
        if (c >= length) return x;
        const bool space = start->line[static_cast<std::size_t>(c)] == ' ';
        if (found) {
            if (space) return ColumnX(c - 1);
            if (c == length - 1) return ColumnX(c);
        }
        if (!found && space) found = true;
    }
}

std::optional<float> TheCode::FindMapPosition(const float x, const float y, const char c, const std::int64_t count,
                                             const int direction) const {
    const auto start = MotionStart(lines, x, y);
    if (!start || count < 1) return std::nullopt;
    const auto length = static_cast<std::int64_t>(start->line.size());
    std::int64_t found = 0;
    // From beyond the end of the row, the search left begins at its last column.
    const std::int64_t first = direction > 0 ? start->column + 1 : std::min(start->column - 1, length - 1);
    for (std::int64_t column = first; column >= 0 && column < length; column += direction) {
        if (start->line[static_cast<std::size_t>(column)] == c && ++found == count) return ColumnX(column);
    }
    return std::nullopt;
}

std::int64_t TheCode::EmptyRow(const float y, const std::int64_t count, const int direction) const {
    const std::int64_t rows = std::min<std::int64_t>(static_cast<std::int64_t>(lines.size()), TextRows);
    const std::int64_t last = direction > 0 ? rows - 1 : 0;
    std::int64_t found = 0;
    for (std::int64_t row = std::clamp<std::int64_t>(ToPixel(y / CellSize), -1, rows) + direction; row >= 0 && row < rows;
         row += direction) {
        if (lines[static_cast<std::size_t>(row)].empty() && ++found == count) return row;
    }
    return last;
}

std::string_view TheCode::RowText(const float y) const {
    const auto start = MotionStart(lines, 0, y);
    return start ? start->line : std::string_view();
}

std::shared_ptr<const TheCode> LoadTheCode() {
    const FileContent text = ReadWholeFile(std::string(MapTextPath));
    if (text.Error) logging::Fatalf("{}\n", *text.Error);
    return std::make_shared<const TheCode>(text.Bytes);
}

std::int32_t RowOf(const float y) {
    return std::clamp<std::int32_t>(ToPixel(y / CellSize), 0, TextRows - 1);
}

std::int32_t findYPosInCode(const std::int32_t y) {
    const std::int64_t wide = y;
    std::int64_t rounded = wide / CellSize * CellSize;  // toward zero
    if (rounded < wide) rounded += CellSize;
    return static_cast<std::int32_t>(std::min<std::int64_t>(rounded, INT32_MAX / CellSize * CellSize));
}

}  // namespace client
