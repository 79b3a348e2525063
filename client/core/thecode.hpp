#pragma once
// The page of source code the duel is played on: the lines of data/map.txt,
// one text row of 64 pixels each, one 32-pixel column per byte, and the three
// word motions that jump along a row. Its rendered lines are the view's
// (client/view/code_text).
//
// Threads: built and queried by the thread that owns the game.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/pixels.hpp"

namespace client {

inline constexpr std::string_view MapTextPath = "data/map.txt";

class TheCode {
public:
    // The lines of `text`, split at every line feed, untrimmed.
    explicit TheCode(std::string_view text);

    // Each returns the map x of a column's left edge on the row that holds
    // y, or x itself when the motion finds nothing.
    float NextWordAtBeginningMapPosition(float x, float y) const;      // w
    float PreviousWordAtBeginningMapPosition(float x, float y) const;  // b
    float NextWordAtEndMapPosition(float x, float y) const;            // e

    const std::vector<std::string>& Lines() const { return lines; }

private:
    std::vector<std::string> lines;
};

// The code map of data/map.txt; a missing or unreadable file ends the client
// with a fatal log line.
std::shared_ptr<const TheCode> LoadTheCode();

// The smallest multiple of 64 at or above y.
std::int32_t findYPosInCode(std::int32_t y);

}  // namespace client
