// The server's command line: no options is the server as it always was;
// metrics addresses, drain times and log levels; everything that must end in
// the usage instead.

#include <gtest/gtest.h>

#include <functional>

#include "server/options.hpp"

namespace {

using server::ListenAddress;
using server::Options;

// One command line and the complete options it must give, not just the ones it names, so an option
// that changes another by mistake is caught too.
struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<Options> expected;  // none: usage and exit status 2
};

// Starts from the defaults and applies the change, so a row states only what differs. Since both
// sides of the comparison begin with the same defaults, a changed default value moves them
// together and does not fail the table.
Options With(const std::function<void(Options&)>& change) {
    Options options;
    change(options);
    return options;
}

TEST(ServerOptions, ParsesTheSingleDashStyleAndRefusesTheRest) {
    // Limits are tried on both sides: a drain of 86400 is taken and 86401 refused, 1000000 viewers
    // and 1000001 likewise. Port 0 is valid for -watch, where it means that nobody may watch, but
    // refused for -metrics.
    const std::vector<Case> cases{
        {"nothing: no metrics, 30 s of drain, every line logged, watching on 46338", {}, Options{}},
        {"the watch port moved, its limits set", {"-watch", "5000", "-max-viewers", "10", "-max-viewers-per-match=3"},
         With([](Options& o) {
             // This row mixes both ways of giving a value, apart and joined with =, in one command
             // line.
             o.WatchPort = 5000;
             o.MaxViewers = 10;
             o.MaxViewersPerMatch = 3;
         })},
        {"nobody may watch", {"-watch", "0"}, With([](Options& o) { o.WatchPort = 0; })},
        {"limits of 0 and the largest", {"-max-viewers", "0", "-max-viewers-per-match", "1000000"}, With([](Options& o) {
             o.MaxViewers = 0;
             o.MaxViewersPerMatch = 1000000;
         })},
        {"a watch port too large", {"-watch", "65536"}, std::nullopt},
        {"a negative watch port", {"-watch", "-1"}, std::nullopt},
        {"a watch address in place of a port", {"-watch", ":46338"}, std::nullopt},
        {"a negative limit", {"-max-viewers", "-1"}, std::nullopt},
        {"a limit past a million", {"-max-viewers-per-match", "1000001"}, std::nullopt},
        {"a limit far past any integer", {"-max-viewers", "99999999999999999999999"}, std::nullopt},
        {"every option, values apart", {"-metrics", "127.0.0.1:9464", "-drain", "5", "-log-level", "info"},
         With([](Options& o) {
             o.Metrics = ListenAddress{"127.0.0.1", 9464};
             o.Drain = std::chrono::seconds(5);
             o.LogLevel = logging::Level::Info;
         })},
        {"values joined, two dashes", {"--metrics=:9464", "-drain=0", "--log-level=warn"}, With([](Options& o) {
             // Nothing before the colon gives an empty host and not a refusal, while a missing
             // port is refused further down. A drain of 0 is a value like any other.
             o.Metrics = ListenAddress{"", 9464};
             o.Drain = std::chrono::seconds(0);
             o.LogLevel = logging::Level::Warn;
         })},
        {"IPv6 in brackets", {"-metrics", "[::1]:80"}, With([](Options& o) { o.Metrics = ListenAddress{"::1", 80}; })},
        {"the longest drain", {"-drain", "86400"}, With([](Options& o) { o.Drain = std::chrono::seconds(86400); })},
        {"-- ends the options", {"-drain", "5", "--"}, With([](Options& o) { o.Drain = std::chrono::seconds(5); })},
        {"help", {"-help"}, std::nullopt},
        {"-h", {"-h"}, std::nullopt},
        {"unknown option", {"-port", "1"}, std::nullopt},
        {"an option without its value", {"-drain"}, std::nullopt},
        {"metrics without a port", {"-metrics", "127.0.0.1"}, std::nullopt},
        {"metrics on port 0", {"-metrics", ":0"}, std::nullopt},
        {"metrics on a port too large", {"-metrics", ":65536"}, std::nullopt},
        {"metrics on a host name", {"-metrics", "localhost:9464"}, std::nullopt},
        {"IPv6 without brackets", {"-metrics", "::1:9464"}, std::nullopt},
        {"IPv4 in brackets", {"-metrics", "[127.0.0.1]:9464"}, std::nullopt},
        {"empty brackets", {"-metrics", "[]:9464"}, std::nullopt},
        {"a negative drain", {"-drain", "-1"}, std::nullopt},
        {"a drain past a day", {"-drain", "86401"}, std::nullopt},
        {"a drain with a unit", {"-drain", "30s"}, std::nullopt},
        {"an unknown level", {"-log-level", "error"}, std::nullopt},
        {"a level in capitals", {"-log-level", "INFO"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = server::ParseOptions(c.arguments);
        // ASSERT ends the whole table at the first mismatch. It has to, because the comparisons
        // below read c.expected without checking it, relying on its being present whenever parsed
        // is.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->Metrics.has_value(), c.expected->Metrics.has_value()) << c.name;
        // The check above only records a failure and goes on, so both sides are tested again
        // before they are read.
        if (parsed->Metrics && c.expected->Metrics) {
            EXPECT_EQ(parsed->Metrics->Host, c.expected->Metrics->Host) << c.name;
            EXPECT_EQ(parsed->Metrics->Port, c.expected->Metrics->Port) << c.name;
        }
        // Options are compared field by field, so a new option needs a line of its own here;
        // otherwise its rows pass whatever was parsed.
        EXPECT_EQ(parsed->Drain, c.expected->Drain) << c.name;
        EXPECT_EQ(parsed->LogLevel, c.expected->LogLevel) << c.name;
        EXPECT_EQ(parsed->WatchPort, c.expected->WatchPort) << c.name;
        EXPECT_EQ(parsed->MaxViewers, c.expected->MaxViewers) << c.name;
        EXPECT_EQ(parsed->MaxViewersPerMatch, c.expected->MaxViewersPerMatch) << c.name;
    }
}

// What is wrong is named on a line after the usage; a request for help or
// an unknown option gets the usage alone.
TEST(ServerOptions, RefusesAWordAMissingValueAndABadValueNamingTheFault) {
    struct Refused {
        std::string name;
        std::vector<std::string> arguments;
        // The exact text expected; empty where the usage stands alone.
        std::string problem;
    };
    // An option is named as it was typed, with one dash or two, and without a joined value:
    // "-drain=30s" is reported as option -drain with the value "30s". Words are refused wherever
    // they stand, even after --, which ends the options but does not make room for other
    // arguments.
    const std::vector<Refused> cases{
        {"a port as a word", {"5000"}, R"(argument "5000" is not an option)"},
        {"a word after the options", {"-watch", "5000", "extra"}, R"(argument "extra" is not an option)"},
        {"a word after --", {"--", "5000"}, R"(argument "5000" is not an option)"},
        {"a lone dash", {"-"}, R"(argument "-" is not an option)"},
        {"a value missing at the end", {"-drain"}, "option -drain needs a value"},
        {"a value missing, two dashes", {"-log-level", "info", "--metrics"}, "option --metrics needs a value"},
        {"a drain that is no number", {"-drain", "forever"}, R"(option -drain takes a number from 0 to 86400, not "forever")"},
        {"a drain joined, with a unit", {"-drain=30s"}, R"(option -drain takes a number from 0 to 86400, not "30s")"},
        {"a watch port too large", {"-watch", "65536"}, R"(option -watch takes a number from 0 to 65535, not "65536")"},
        {"a negative limit", {"-max-viewers", "-1"}, R"(option -max-viewers takes a number from 0 to 1000000, not "-1")"},
        {"an unknown level", {"-log-level", "error"}, R"(option -log-level takes debug, info or warn, not "error")"},
        {"metrics on a host name", {"-metrics", "localhost:9464"},
         R"(option -metrics takes ADDR:PORT with an IP address, [IPv6] or none, and a port from 1 to 65535, not "localhost:9464")"},
        {"help", {"-help"}, ""},
        {"an unknown option", {"-port", "1"}, ""},
    };
    for (const Refused& c : cases) {
        // A fresh string for each row, so that an empty result really comes from this call and no
        // text is left over from the row before.
        std::string problem;
        // Unlike the table above, a failure here does not stop the loop: nothing below depends on
        // the result, and the remaining rows are still tried.
        EXPECT_FALSE(server::ParseOptions(c.arguments, &problem).has_value()) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
}

}  // namespace
