#pragma once
// The page of source code the duel is played on: the lines of data/map.txt,
// one text row of 64 pixels each, one 32-pixel column per byte, the three
// word motions and the character finds that jump along a row, and the empty
// rows that the paragraph motions jump between. Its rendered lines are the view's
// (client/view/code_text).
//
// Threads: built and queried by the thread that owns the game.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/pixels.hpp"

namespace client {

inline constexpr std::string_view MapTextPath = "data/map.txt";

// The text rows the map holds, one a cell: lines 1 to 20.
inline constexpr std::int32_t TextRows = rules::Rows;

// The text row (0 at the top) that holds map y; for a y off the map (NaN
// too) the nearest row.
std::int32_t RowOf(float y);

class TheCode {
public:
    // The lines of `text`, split at every line feed, untrimmed.
    explicit TheCode(std::string_view text);

    // Each returns the map x of a column's left edge on the row that holds
    // y, or x itself when the motion finds nothing.
    float NextWordAtBeginningMapPosition(float x, float y) const;      // w
    float PreviousWordAtBeginningMapPosition(float x, float y) const;  // b
    float NextWordAtEndMapPosition(float x, float y) const;            // e

    // The map x of the column that holds the `count`th `c` past the start
    // column on the row that holds y, to the right (direction +1) or to the
    // left (-1); nothing when the row holds fewer (f and F).
    std::optional<float> FindMapPosition(float x, float y, char c, std::int64_t count, int direction) const;

    // The row (0 at the top) of the `count`th empty row above (direction -1)
    // or below (+1) the row that holds y, or the first or last row when there
    // are fewer. Only rows that are both code and map count ({ and }).
    std::int64_t EmptyRow(float y, std::int64_t count, int direction) const;

    // The text of the row that holds y, empty off the code: what f reads.
    std::string_view RowText(float y) const;

    const std::vector<std::string>& Lines() const { return lines; }
    // What names this page in a replay: the PageHash of its bytes.
    std::uint64_t Hash() const { return hash; }

private:
    std::vector<std::string> lines;
    std::uint64_t hash = 0;
};

// The code map of data/map.txt, the one place the game reads that file; a
// missing or unreadable file ends the client with a fatal log line.
std::shared_ptr<const TheCode> LoadTheCode();

// The smallest multiple of 64 at or above y.
std::int32_t findYPosInCode(std::int32_t y);

}  // namespace client
