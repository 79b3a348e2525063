// The bot's command line: single-dash options with their values joined or
// apart, a switch that takes no value, and everything that must end in the
// usage instead.

#include <gtest/gtest.h>

#include <functional>

#include "bot/options.hpp"

namespace {

using bot::Level;
using bot::Options;

// One command line and what parsing it must give; `name` labels a failure.
struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<Options> expected;  // none: usage and exit status 2
};

// Starts from the default options, so a case states only what its arguments change, and whatever
// it leaves out is checked to have kept its default. The case for "-wpm 25 --" sets Wpm to 25 and
// so also expects no host, level or bound to have moved.
Options With(const std::function<void(Options&)>& change) {
    Options options;
    change(options);
    return options;
}

TEST(BotOptions, ParsesTheSingleDashStyleAndRefusesTheRest) {
    // The accepted lines come first, then those that must give no options at all. In the first
    // case both sides are defaults: it shows that an empty command line changes nothing.
    const std::vector<Case> cases{
        {"nothing: one normal bot at 20 wpm on this machine", {}, Options{}},
        {"every option, values apart",
         {"-connect", "example.org", "-wpm", "45", "-level", "hard", "-forever", "-matches", "3", "-seconds", "60"},
         With([](Options& o) {
             // The switch stands between options with values, so this also shows that "-matches"
             // after it is still read as an option and gets its 3.
             o.Connect = "example.org";
             o.Wpm = 45;
             o.Difficulty = Level::Hard;
             o.Forever = true;
             o.Matches = 3;
             o.Seconds = 60;
         })},
        {"values joined, two dashes", {"--wpm=80", "-level=easy", "--connect=[::1]"}, With([](Options& o) {
             // One dash and two are read alike. The value is all that follows the equals sign, so
             // the brackets and colons of the address stay in it.
             o.Wpm = 80;
             o.Difficulty = Level::Easy;
             o.Connect = "[::1]";
         })},
        {"a switch does not take the next argument", {"-forever", "-wpm", "30"}, With([](Options& o) {
             // If the switch took "-wpm" as its value, 30 would be left as a stray word and Wpm
             // would keep its default.
             o.Forever = true;
             o.Wpm = 30;
         })},
        {"-forever=false", {"-forever=false"}, Options{}},
        {"-- ends the options", {"-wpm", "25", "--"}, With([](Options& o) { o.Wpm = 25; })},
        {"-h", {"-h"}, std::nullopt},
        {"-help", {"-help"}, std::nullopt},
        {"an unknown option", {"-speed", "9"}, std::nullopt},
        {"a value missing at the end", {"-wpm"}, std::nullopt},
        {"a level that does not exist", {"-level", "expert"}, std::nullopt},
        {"no typing at all", {"-wpm", "0"}, std::nullopt},
        {"faster than anyone types", {"-wpm", "1001"}, std::nullopt},
        {"not a number", {"-matches", "ten"}, std::nullopt},
        {"a number with more after it", {"-seconds", "5s"}, std::nullopt},
        {"a switch given a value it cannot mean", {"-forever=often"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Options> parsed = bot::ParseOptions(c.arguments);
        // Checks both directions, a line wrongly refused and one wrongly accepted. A mismatch ends
        // the whole test, so later cases do not run, and the comparisons below never read an empty
        // optional.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        // Both are empty here, which is the expected refusal, and there is nothing to compare.
        if (!parsed) continue;
        // Options are compared field by field, so a field added to them needs its own line here to
        // be checked.
        EXPECT_EQ(parsed->Connect, c.expected->Connect);
        EXPECT_EQ(parsed->Wpm, c.expected->Wpm);
        EXPECT_EQ(parsed->Difficulty, c.expected->Difficulty);
        EXPECT_EQ(parsed->Forever, c.expected->Forever);
        EXPECT_EQ(parsed->Matches, c.expected->Matches);
        EXPECT_EQ(parsed->Seconds, c.expected->Seconds);
    }
}

// What is wrong is named on a line after the usage; a request for help or
// an unknown option gets the usage alone.
TEST(BotOptions, RefusesAWordAMissingValueAndABadValueNamingTheFault) {
    // `problem` is the exact text expected from the parser, and is empty where the usage stands
    // alone.
    struct Refused {
        std::string name;
        std::vector<std::string> arguments;
        std::string problem;
    };
    // The bad value is quoted as it was typed. 0 and 5001 lie one step outside their ranges, while
    // "5s" begins with a number in range and is still refused, because the whole value has to be a
    // number. In the first case the stray word is named although a valid option follows it.
    const std::vector<Refused> cases{
        {"a word that is no option", {"stray", "-wpm", "25"}, R"(argument "stray" is not an option)"},
        {"a host without its option", {"-wpm", "25", "example.org"}, R"(argument "example.org" is not an option)"},
        {"a value missing at the end", {"-level", "hard", "-connect"}, "option -connect needs a value"},
        {"a speed that is no number", {"-wpm", "fast"}, R"(option -wpm takes a number from 1 to 1000, not "fast")"},
        {"no typing at all", {"-wpm=0"}, R"(option -wpm takes a number from 1 to 1000, not "0")"},
        {"too many pairs", {"-matches", "5001"}, R"(option -matches takes a number from 1 to 5000, not "5001")"},
        {"a bound with a unit", {"-seconds", "5s"}, R"(option -seconds takes a number from 1 to 86400, not "5s")"},
        {"a level that does not exist", {"-level", "expert"}, R"(option -level takes easy, normal or hard, not "expert")"},
        {"help", {"-h"}, ""},
        {"an unknown option", {"-speed", "9"}, ""},
    };
    for (const Refused& c : cases) {
        // Made anew for each case, so a message left by one cannot reach a later case that expects
        // none.
        std::string problem;
        // These checks let the loop go on after a failure, so one run reports each case that is
        // wrong by its name.
        EXPECT_FALSE(bot::ParseOptions(c.arguments, &problem).has_value()) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
}

}  // namespace
