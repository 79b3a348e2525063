// Par, the fewest keys between two spots: pars worked out by hand on a small
// code map, and two oracles on the match core itself: no key sequence pressed
// into it lands anywhere in fewer keys than par says, and every par sequence
// pressed into it lands exactly where it was meant to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "client/core/match/normal_mode.hpp"
#include "client/core/teaching/par.hpp"
#include "support/client_match.hpp"

namespace {

using client::Keystroke;
using client::Position;
using testing_support::ClientMatch;

// Rows 0 to 5 of the code; rows 6 to 19 of the map hold no code. The view
// of a player on row 5 shows rows 1 to 11; on row 10, rows 6 to 16; on the
// last row, rows 9 to 19.
constexpr std::string_view ParCode =
    "ab ab ab ab ab\n"
    "\n"
    "x = (y + z);\n"
    "if (x) { y(); }\n"
    "\n"
    "return x;";

constexpr float Row(const int row) {
    return static_cast<float>(row * 64 + 32);
}

constexpr float Column(const int column) {
    return static_cast<float>(column * 32);
}

protocol::MessageGameStart StartAt(const Position& at) {
    protocol::MessageGameStart start = testing_support::DefaultStart();
    start.MyPosX = at.X;
    start.MyPosY = at.Y;
    return start;
}

// A keystroke as the window hands it over: the key down, its text and the
// release; then frames until the player stands again.
void Type(ClientMatch& match, const Keystroke& key) {
    match.Type(key);
    match.FinishTeleport();
}

TEST(Par, WorkedOutByHand) {
    const client::TheCode code(ParCode);
    const struct {
        const char* name;
        Position from;
        Position to;
        int keys;
        const char* text;  // when only one sequence has that many keys
    } cases[] = {
        {"where it stands", {96, Row(5)}, {96, Row(5)}, 0, ""},
        {"a step", {96, Row(5)}, {160, Row(5)}, 1, "l"},
        {"G against steps", {96, Row(17)}, {96, Row(19)}, 1, "G"},
        {"the first line: gg, 1G or H and a step", {96, Row(5)}, {96, Row(0)}, 2, nullptr},
        {"line 10: G, then the top of the view there", {96, Row(5)}, {96, Row(9)}, 2, "GH"},
        {"$", {96, Row(5)}, {1248, Row(5)}, 1, "$"},
        {"w", {96, Row(5)}, {224, Row(5)}, 1, "w"},
        {"the third word: www or 3fa", {0, Row(0)}, {Column(9), Row(0)}, 3, nullptr},
        {"f and a character", {0, Row(3)}, {Column(9), Row(3)}, 2, "fy"},
        {"f and a shifted character", {0, Row(3)}, {Column(14), Row(3)}, 2, "f}"},
        {"L at the top of the map", {96, Row(0)}, {96, Row(11)}, 1, "L"},
        {"M at the top of the map", {96, Row(0)}, {96, Row(5)}, 1, "M"},
        {"H in the middle of the map", {96, Row(10)}, {96, Row(6)}, 1, "H"},
        {"L in the middle of the map", {96, Row(10)}, {96, Row(16)}, 1, "L"},
        {"H at the bottom of the map", {96, Row(19)}, {96, Row(9)}, 1, "H"},
        {"M at the bottom of the map", {96, Row(19)}, {96, Row(14)}, 1, "M"},
        {"the empty row above", {96, Row(5)}, {32, Row(4)}, 1, "{"},
        {"the second empty row below: 2}, }} or M{", {96, Row(0)}, {32, Row(4)}, 2, nullptr},
    };
    client::Par par(code);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        par.From(c.from);
        const auto path = par.To(c.to);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->Count(), static_cast<std::size_t>(c.keys)) << path->Text();
        if (c.text != nullptr) {
            EXPECT_EQ(path->Text(), c.text);
        }
        EXPECT_EQ(path->Motions.empty(), c.keys == 0);
    }
}

TEST(Par, NoWayToASpotNoMotionLandsOn) {
    const client::TheCode code(ParCode);
    client::Par par(code);
    par.From({96, Row(5)});
    EXPECT_FALSE(par.To({100, Row(5)}).has_value()) << "between the columns";
    EXPECT_FALSE(par.To({96, 1312}).has_value()) << "off the map";
    EXPECT_EQ(par.Spots().front().At, (Position{96, Row(5)}));
    EXPECT_EQ(par.Spots().front().Keys, 0);
}

std::string SourceFile(const std::string& path) {
    std::ifstream file(std::filesystem::path(SOURCE_DIR) / path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ParOracle : public testing::TestWithParam<std::string> {
protected:
    std::string CodeText() const { return GetParam() == "small" ? std::string(ParCode) : SourceFile("data/map.txt"); }
};

// The game's page has empty rows between its functions (rows 5, 10 and 15
// as a reader counts), so { and } are the fewest keys to them, and no other
// motion would do as well.
TEST(Par, OnTheGamesPageParagraphsLeadToTheEmptyRows) {
    const client::TheCode code(SourceFile("data/map.txt"));
    const struct {
        const char* name;
        Position from;
        Position to;
        const char* text;
    } cases[] = {
        {"} from inside hit", {96, Row(6)}, {32, Row(9)}, "}"},
        {"{ from inside w", {96, Row(12)}, {32, Row(9)}, "{"},
        {"} from one empty row to the next", {32, Row(4)}, {32, Row(9)}, "}"},
        {"{ from inside e", {96, Row(17)}, {32, Row(14)}, "{"},
    };
    client::Par par(code);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(code.Lines()[static_cast<std::size_t>(c.to.Y) / 64].empty());
        par.From(c.from);
        const auto path = par.To(c.to);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->Text(), c.text);
    }
}

// Random keys from random spots, each keystroke pressed into the match core
// and its teleport played out: the spot they end on is never below par.
// ; and , are not among them: par leaves them out, as a count does what they
// do in as few keys.
TEST_P(ParOracle, NoKeysPressedBeatPar) {
    const std::string text = CodeText();
    const client::TheCode code(text);
    client::Par par(code);
    std::mt19937 random(11);
    const std::string motionKeys = "hjkl0$GgHMLwbe123456789fFtT{}";
    const auto pick = [&](const std::string_view from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int trial = 0; trial < 60; ++trial) {
        const Position from{Column(std::uniform_int_distribution<int>(0, 39)(random)),
                            Row(std::uniform_int_distribution<int>(0, 19)(random))};
        ClientMatch match(StartAt(from), text);
        par.From(from);
        std::string typed;
        for (int keys = 1; keys <= 6; ++keys) {
            // Now and then a character of the player's row, the kind a find looks for.
            const std::string_view row = code.RowText(match.Me().Position().Y);
            char c = row.empty() || std::bernoulli_distribution(0.6)(random) ? pick(motionKeys) : pick(row);
            if (c == 'i' || c == 'I' || c == 'n' || c == 'N' || c < ' ' || c > '~') c = 'l';  // no insert mode, no target
            typed += c;
            Type(match, client::Typed(c));
            const Position at = match.Me().Position();
            const auto path = par.To(at);
            ASSERT_TRUE(path.has_value()) << "from (" << from.X << ", " << from.Y << ") " << typed << " reached (" << at.X
                                          << ", " << at.Y << "), which par never found";
            EXPECT_LE(path->Count(), typed.size()) << "from (" << from.X << ", " << from.Y << ") " << typed
                                                   << " beat par " << path->Text() << " to (" << at.X << ", " << at.Y << ")";
        }
    }
}

// Every par sequence, pressed into the match core, ends exactly on its spot.
TEST_P(ParOracle, EveryParSequenceLandsOnItsSpot) {
    const std::string text = CodeText();
    const client::TheCode code(text);
    client::Par par(code);
    std::mt19937 random(5);
    for (int trial = 0; trial < 20; ++trial) {
        const Position from{Column(std::uniform_int_distribution<int>(0, 39)(random)),
                            Row(std::uniform_int_distribution<int>(0, 19)(random))};
        par.From(from);
        const std::vector<client::ParSpot> spots = par.Spots();
        for (int spot = 0; spot < 15; ++spot) {
            const client::ParSpot& to = spots[std::uniform_int_distribution<std::size_t>(0, spots.size() - 1)(random)];
            const auto path = par.To(to.At);
            ASSERT_TRUE(path.has_value());
            ASSERT_EQ(path->Count(), static_cast<std::size_t>(to.Keys));
            ClientMatch match(StartAt(from), text);
            for (const Keystroke& key : path->Keys) Type(match, key);
            EXPECT_EQ(match.Me().Position(), to.At) << "from (" << from.X << ", " << from.Y << ") " << path->Text();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CodeMaps, ParOracle, testing::Values("small", "data_map"));

}  // namespace
