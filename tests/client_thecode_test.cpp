// The code map's rules: its lines, the three word motions on one row, the
// offset the lines are drawn with, rounding to a row boundary, and the row
// of a map y.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "client/core/match/thecode.hpp"
#include "client/view/code_text.hpp"

namespace {

using client::Camera;
using client::TheCode;
using testing::ElementsAre;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(TheCodeLines, SplitAtEveryLineFeedUntrimmed) {
    EXPECT_THAT(TheCode("first\n\nthird").Lines(), ElementsAre("first", "", "third"));
    EXPECT_THAT(TheCode("first\nsecond\n").Lines(), ElementsAre("first", "second", ""));
    EXPECT_THAT(TheCode("").Lines(), ElementsAre(""));
    EXPECT_THAT(TheCode("\n").Lines(), ElementsAre("", ""));
    EXPECT_THAT(TheCode(" dos \r\nline").Lines(), ElementsAre(" dos \r", "line"));
}

enum class Motion { w, b, e };

float Move(const TheCode& code, const Motion motion, const float x, const float y) {
    switch (motion) {
    case Motion::w: return code.NextWordAtBeginningMapPosition(x, y);
    case Motion::b: return code.PreviousWordAtBeginningMapPosition(x, y);
    case Motion::e: return code.NextWordAtEndMapPosition(x, y);
    }
    return x;
}

TEST(TheCodeMotions, OnTheRowOfThePlayer) {
    // Column c starts at x = 32·c; the player stands in the middle of it,
    // on the second row (y 96), under a first row that must not matter.
    const struct {
        const char* name;
        const char* line;
        Motion motion;
        int column;
        float expected;  // a column's left edge, or -1 for the player's own x
    } cases[] = {
        {"w to the next word", "abc defg hij", Motion::w, 4, 288},
        {"w from inside a word", "abc defg hij", Motion::w, 1, 128},
        {"w from a space takes the column after it", "abc defg hij", Motion::w, 3, 128},
        {"b from inside a word to the word before", "abc defg hij", Motion::b, 10, 128},
        {"b from a word's first letter", "abc defg hij", Motion::b, 9, 128},
        {"e to the end of the word after", "abc defg hij", Motion::e, 1, 224},
        {"e to the line's last column", "abc def", Motion::e, 0, 192},
        {"b to the first word gives column 1", "abc def", Motion::b, 5, 32},
        {"w lands on a second space", "ab  cd", Motion::w, 0, 96},
        {"e stops before the second space", "ab  cd", Motion::e, 0, 64},
        {"b over two spaces", "ab  cd", Motion::b, 5, 96},
        {"w with the only space last", "abc ", Motion::w, 0, -1},
        {"w without a space", "abcdef", Motion::w, 0, -1},
        {"e without a space", "abcdef", Motion::e, 2, -1},
        {"b from column 0", "abc def", Motion::b, 0, -1},
        {"b past the end of the line", "abc def", Motion::b, 9, -1},
        {"w past the end of the line", "abc def", Motion::w, 20, -1},
        {"w on the last word", "abc def", Motion::w, 5, -1},
        {"tab is part of a word", "a\tb c", Motion::w, 0, 128},
        {"e on an empty line", "", Motion::e, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TheCode code(std::string("x y z w v\n") + c.line + "\n");
        const float x = static_cast<float>(c.column * 32 + 16);
        EXPECT_EQ(Move(code, c.motion, x, 96), c.expected < 0 ? x : c.expected);
    }
}

TEST(TheCodeMotions, OffTheTextGiveTheOwnX) {
    const TheCode code("abc defg hij\nabc defg hij");
    const struct {
        const char* name;
        float x, y;
    } cases[] = {
        {"row beyond the last line", 16, 160},
        {"row far below", 16, 1248},
        {"row above the map", 16, -64},
        {"left of the map", -40, 32},
        {"x huge", 1e30F, 32},
        {"y huge", 16, 1e30F},
        {"x minus huge", -1e30F, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Motion motion : {Motion::w, Motion::b, Motion::e}) {
            EXPECT_EQ(Move(code, motion, c.x, c.y), c.x);
        }
    }
    // NaN stands for column 0 of row 0: the answer is a column or NaN itself.
    for (const Motion motion : {Motion::w, Motion::b, Motion::e}) {
        const float result = Move(code, motion, NaN, NaN);
        EXPECT_TRUE(result != result || (result >= 0 && result <= 1280));
    }
}

TEST(TheCodeDrawing, FindYPosInCodeRoundsUpToARowBoundary) {
    const struct {
        std::int32_t y, expected;
    } cases[] = {
        {0, 0},     {1, 64},     {64, 64},   {65, 128},  {-10, 0},   {-64, -64},
        {-65, -64}, {720, 768},  {1280, 1280}, {std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::findYPosInCode(c.y), c.expected) << "y " << c.y;
    }
    // Rounding up past the largest integer cannot be shown; it stays a row boundary.
    EXPECT_EQ(client::findYPosInCode(std::numeric_limits<std::int32_t>::max()) % 64, 0);
}

// The bot reads which row a sprite stands on, and a position from the
// network may be anything: off the map it is the nearest row.
TEST(TheCodeRows, RowOfAnyYIsARowOfTheMap) {
    const struct {
        float y;
        std::int32_t row;
    } cases[] = {
        {32, 0},   {63.9F, 0},   {64, 1},  {1248, 19}, {1279.9F, 19}, {-0.5F, 0},
        {-100, 0}, {1280, 19}, {1e30F, 19}, {-1e30F, 0},  {NaN, 0},
        {std::numeric_limits<float>::infinity(), 19},
    };
    for (const auto& c : cases) EXPECT_EQ(client::RowOf(c.y), c.row) << "y " << c.y;
}

}  // namespace
