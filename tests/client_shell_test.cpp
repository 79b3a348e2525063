// The client's shell without a window: the command line, the host read from
// config.txt, and where the view stands for the local player.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/core/match/data_files.hpp"
#include "client/shell/options.hpp"
#include "client/core/match/pixels.hpp"

namespace {

// Checks three plain functions of the client against tables: ParseOptions turns arguments into
// Options or refuses them, TrimConfig cuts a text down to a host, and PlaceCamera turns a position
// into a view. Each test loops over its own table and calls the function afresh for each row, so
// the rows do not depend on one another. The checks in the loops are EXPECT ones, so a failing row
// does not hide those after it, and its message shows the input. The reason for a refusal comes
// back through ParseOptions' second argument, which the first two tests leave out.
TEST(CommandLine, ConnectTakesItsHostInEverySpelling) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> connect;  // none: usage and exit status 2
    };
    const Case cases[] = {
        {{}, ""},
        {{"-connect", "example.org"}, "example.org"},
        {{"-connect=example.org"}, "example.org"},
        {{"--connect", "example.org"}, "example.org"},
        {{"--connect=example.org"}, "example.org"},
        {{"-connect", "[::1]"}, "[::1]"},
        {{"-connect", ""}, ""},  // empty: the title menu
        {{"-connect="}, ""},
        {{"-connect"}, std::nullopt},  // the value is missing
        {{"-h"}, std::nullopt},
        {{"-help"}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"-port", "1"}, std::nullopt},
        {{"-connect", "example.org", "-x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line;
        // Quotes keep an empty argument visible: "-connect" followed by "" prints '-connect' '',
        // while "-connect" alone prints only the one word.
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        const std::optional<client::Options> options = client::ParseOptions(c.arguments);
        // A refused line becomes nullopt and an accepted one its host, so an empty host and a
        // refusal stay apart: no arguments at all must give "", but "-connect" without a value
        // must give nullopt.
        EXPECT_EQ(options ? std::optional(options->Connect) : std::nullopt, c.connect) << line;
    }
    EXPECT_NE(client::Usage.find("-connect"), std::string_view::npos);
}

TEST(CommandLine, ExportTakesAMatchsIdAndTheFileAfterIt) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::pair<std::int64_t, std::string>> exported;  // none: usage and exit status 2
    };
    // The id may follow as its own argument or after an equals sign; either way the file is the
    // argument after it, so "--export=12" takes "out/m.replay". Ids start at 1, and the
    // twenty-digit one is refused because it does not fit in 64 bits.
    const Case cases[] = {
        {{"-export", "3", "m.replay"}, std::pair{3, "m.replay"}},
        {{"--export=12", "out/m.replay"}, std::pair{12, "out/m.replay"}},
        {{"-history", "h.db", "-export", "7", "m.replay"}, std::pair{7, "m.replay"}},
        {{"-export", "3"}, std::nullopt},  // no file
        {{"-export"}, std::nullopt},
        {{"-export", "three", "m.replay"}, std::nullopt},
        {{"-export", "0", "m.replay"}, std::nullopt},
        {{"-export", "-4", "m.replay"}, std::nullopt},
        {{"-export", "99999999999999999999", "m.replay"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        const std::optional<client::Options> options = client::ParseOptions(c.arguments);
        // The order of the tests matters: Export is read only once options holds a value, and
        // dereferenced only when it is set itself. A refused line and an accepted one without an
        // id both end up as nullopt here.
        const auto exported = options && options->Export ? std::optional(std::pair{*options->Export, options->ExportFile})
                                                          : std::nullopt;
        EXPECT_EQ(exported, c.exported) << line;
    }
    EXPECT_FALSE(client::ParseOptions({"-report"})->Export);
}

TEST(CommandLine, ReplayTakesAnIdOrAFileAndCoachWhereItStops) {
    using client::CoachStops;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::pair<std::string, CoachStops>> replay;  // none: usage and exit status 2
        std::string problem;
    };
    // Without arguments the replay is empty and the coach stops at Every, so that is the default
    // the "-replay" rows rely on. The two options may come in either order. A missing value and an
    // empty one are refused with different texts.
    const Case cases[] = {
        {{}, std::pair{"", CoachStops::Every}, ""},
        {{"-replay", "12"}, std::pair{"12", CoachStops::Every}, ""},
        {{"--replay=shared/duel.vrep"}, std::pair{"shared/duel.vrep", CoachStops::Every}, ""},
        {{"-replay", "12", "-coach", "costly"}, std::pair{"12", CoachStops::Costly}, ""},
        {{"-coach=every", "-replay", "3"}, std::pair{"3", CoachStops::Every}, ""},
        {{"-replay"}, std::nullopt, "option -replay needs a value"},
        {{"-replay", ""}, std::nullopt, "option -replay needs a match id or a file, not an empty name"},
        {{"-replay", "1", "-coach", "some"}, std::nullopt, "option -coach takes every or costly, not some"},
        {{"-replay", "1", "-coach"}, std::nullopt, "option -coach needs a value"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        // Fresh for each row, so a text left by an earlier refusal cannot leak into this one;
        // accepted rows expect it to stay empty.
        std::string problem;
        const std::optional<client::Options> options = client::ParseOptions(c.arguments, &problem);
        EXPECT_EQ(options ? std::optional(std::pair{options->Replay, options->Coach}) : std::nullopt, c.replay)
            << line;
        EXPECT_EQ(problem, c.problem) << line;
    }
    EXPECT_NE(client::Usage.find("-replay"), std::string_view::npos);
    EXPECT_NE(client::Usage.find("-coach"), std::string_view::npos);
}

TEST(CommandLine, WatchTakesAHostAndGoesAlone) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> watch;  // none: usage and exit status 2
        std::string problem;
    };
    // An empty host is refused here, although "-connect" accepts one. The clash with "-connect" or
    // "-drill" is found whether "-watch" comes before or after the other option, while "-history"
    // may go with it.
    const Case cases[] = {
        {{}, "", ""},
        {{"-watch", "example.org"}, "example.org", ""},
        {{"--watch=[::1]"}, "[::1]", ""},
        {{"-watch", "example.org", "-history", "h.db"}, "example.org", ""},
        {{"-watch"}, std::nullopt, "option -watch needs a value"},
        {{"-watch", ""}, std::nullopt, "option -watch needs a host, not an empty name"},
        {{"-watch", "a", "-connect", "b"}, std::nullopt, "option -watch goes alone: it cannot play a match or a round too"},
        {{"-drill", "-watch", "a"}, std::nullopt, "option -watch goes alone: it cannot play a match or a round too"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        std::string problem;
        const std::optional<client::Options> options = client::ParseOptions(c.arguments, &problem);
        EXPECT_EQ(options ? std::optional(options->Watch) : std::nullopt, c.watch) << line;
        EXPECT_EQ(problem, c.problem) << line;
    }
    EXPECT_NE(client::Usage.find("-watch"), std::string_view::npos);
}

// The client takes nothing but options: a stray word, an option at the end
// without its value and a value it cannot use are named after the usage.
TEST(CommandLine, RefusesAStrayWordAndAMissingValueNamingTheFault) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // The text names an option as it was typed, so "--connect" keeps both dashes. After a bare
    // "--" even "-connect" counts as a plain argument. "-export" has two texts, one for a missing
    // id and one for a missing file.
    const Case cases[] = {
        {{"example.org"}, R"(argument "example.org" is not an option)"},
        {{"-connect", "example.org", "now"}, R"(argument "now" is not an option)"},
        {{"-export", "3", "m.replay", "more"}, R"(argument "more" is not an option)"},
        {{"--", "-connect"}, R"(argument "-connect" is not an option)"},
        {{"-connect"}, "option -connect needs a value"},
        {{"-drill", "--connect"}, "option --connect needs a value"},
        {{"-export"}, "option -export needs a value"},
        {{"-export", "3"}, "option -export needs a file to write after the match's id"},
        {{"-coach", "often"}, "option -coach takes every or costly, not often"},
        {{"-colour", "red"}, ""},  // an unknown option: the usage alone
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        std::string problem;
        // Refusal is checked apart from the text, because an unknown option is refused with the
        // text left empty.
        EXPECT_FALSE(client::ParseOptions(c.arguments, &problem).has_value()) << line;
        EXPECT_EQ(problem, c.problem) << line;
    }
}

TEST(ConfigFile, TrimsLineFeedsThenCarriageReturnsThenSpaces) {
    struct Case {
        std::string content;
        std::string host;
    };
    // Each pass strips a whole run of its one character from both ends and is not repeated.
    // "example.org \r\n" loses the line feed, then the return, then the space, which only the last
    // pass can reach. In " \n \r " the outer spaces shield the rest from the first two passes, so
    // "\n \r" remains.
    const Case cases[] = {
        {"example.org", "example.org"},
        {"example.org\n", "example.org"},
        {"example.org\r\n", "example.org"},
        {"example.org \r\n", "example.org"},
        {"  example.org\n\n", "example.org"},
        {"\r\n\r\nexample.org\r\n\r\n", "\n\r\nexample.org\r\n"},  // one pass of each, in order
        {"example.org\n\r", "example.org\n"},  // the line feed is inside once the return goes
        {"example.org\t", "example.org\t"},  // nothing else is trimmed
        {" \texample.org", "\texample.org"},
        {"exa mple.org", "exa mple.org"},
        {"", ""},
        {"\r\n", ""},
        {" \n \r ", "\n \r"},
    };
    // PrintToString writes line feeds and returns as escapes, so rows that differ only in those
    // can be told apart in a failure.
    for (const Case& c : cases) EXPECT_EQ(client::TrimConfig(c.content), c.host) << testing::PrintToString(c.content);
}

TEST(Camera, FollowsTheLocalPlayerDownTheMapOnly) {
    struct Case {
        client::Position local;
        std::int32_t y;
    };
    // The expected y is the player's y less 328 with the fraction dropped, held between 0 and 560:
    // 328.9 gives 0, 329 gives 1, 600 gives 272 and 888 gives 560. At 560 a view 720 high ends at
    // 1280. Huge and infinite values land on the nearer limit, and NaN gives 0.
    const Case cases[] = {
        {{640, 0}, 0},         {{640, 328}, 0},     {{640, 328.9F}, 0}, {{640, 329}, 1},
        {{0, 600}, 272},       {{1280, 600}, 272},  {{640, 887}, 559},  {{640, 888}, 560},
        {{640, 1280}, 560},    {{640, -500}, 0},    {{640, 1e30F}, 560}, {{640, NAN}, 0},
        {{NAN, INFINITY}, 560},
    };
    for (const Case& c : cases) {
        const client::Camera camera = client::PlaceCamera(c.local);
        // The whole camera is compared, so x must stay 0 and the size 1280 by 720 wherever the
        // player stands, even when its x is NaN.
        EXPECT_EQ(camera, (client::Camera{0, c.y, 1280, 720})) << c.local.X << ", " << c.local.Y;
    }
}

}  // namespace
