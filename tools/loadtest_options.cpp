/*
 * Turns the command line into LoadtestOptions or one error text. A loop takes the arguments in
 * order and checks each value against its own range; an option given twice keeps its last value.
 * How the options fit together is checked after the loop, because they may come in any order. The
 * two addresses are parsed last, so that a default goes through the same parser as a given one.
 */
#include "tools/loadtest_options.hpp"

#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace loadtest {

namespace {

constexpr std::string_view DefaultServer = "127.0.0.1:46337";
constexpr std::string_view DefaultWatch = "127.0.0.1:46338";
constexpr int MaxMatches = 5000;  // two descriptors each here, two more in the bare relay
constexpr double MaxRate = 1000;
constexpr double MaxSeconds = 60;
// Also the ceiling for -burst; -definers and -late stop at MaxMatches.
constexpr int MaxIdle = 100'000;
constexpr int MaxRounds = 20;

// Takes the text only as a whole: "12x" fails since x is left over, an empty text holds no number,
// and a value too large for the type is refused too.
template <class Number>
std::optional<Number> ParseNumber(const std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::variant<LoadtestOptions, protocol::Error> ParseOptions(const std::span<const char* const> arguments) {
    LoadtestOptions options;
    std::string_view server = DefaultServer;
    std::string_view watch = DefaultWatch;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // A lone "-" has no name after it and is refused like a plain word.
        if (argument.size() < 2 || argument[0] != '-') return Error{fmt::format("unexpected argument {}", argument)};
        argument.remove_prefix(argument.starts_with("--") ? 2 : 1);

        // "-name value" or "-name=value"
        std::string_view name = argument;
        std::optional<std::string_view> inlineValue;
        // Splits at the first '=': "--rate=5" gives the name "rate" and the value "5". "-rate="
        // has an empty value, which is not the same as none, so the next argument is not taken for
        // it.
        if (const auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }

        // A flag takes no value, so "-twin=1" passes these three tests by and ends as an unknown
        // option.
        if (name == "floor-only" && !inlineValue) {
            options.FloorOnly = true;
            continue;
        }
        if (name == "twin" && !inlineValue) {
            options.Twin = true;
            continue;
        }
        if (name == "watched" && !inlineValue) {
            options.Watched = true;
            continue;
        }
        // Every option with a value has to be named here and in the chain below, whose last branch
        // takes any other name for server-pid.
        if (name != "server" && name != "watch" && name != "matches" && name != "seconds" && name != "idle" && name != "definers" &&
            name != "burst" && name != "late" && name != "server-pid" && name != "rate" && name != "rounds") {
            return Error{fmt::format("unknown option -{}", name)};
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            // Taken whatever it looks like: "-matches -5" gives a range error, not an unknown
            // option.
            value = arguments[++i];
        } else {
            return Error{fmt::format("option -{} needs a value", name)};
        }

        if (name == "server") {
            server = value;
        } else if (name == "watch") {
            watch = value;
        } else if (name == "matches") {
            const auto matches = ParseNumber<int>(value);
            if (!matches || *matches < 1 || *matches > MaxMatches) {
                return Error{fmt::format("-matches {}: want 1 to {}", value, MaxMatches)};
            }
            options.Matches = *matches;
        } else if (name == "seconds") {
            const auto seconds = ParseNumber<double>(value);
            // Written as !(x >= 0.1) because from_chars also reads "nan", which compares false
            // with everything and would get past a plain x < 0.1.
            if (!seconds || !(*seconds >= 0.1) || *seconds > MaxSeconds) {
                return Error{fmt::format("-seconds {}: want 0.1 to {}", value, MaxSeconds)};
            }
            options.Seconds = *seconds;
        } else if (name == "rate") {
            const auto rate = ParseNumber<double>(value);
            if (!rate || !(*rate >= 0.1) || *rate > MaxRate) {
                return Error{fmt::format("-rate {}: want 0.1 to {} steps a second", value, MaxRate)};
            }
            options.Rate = *rate;
        } else if (name == "rounds") {
            const auto rounds = ParseNumber<int>(value);
            if (!rounds || *rounds < 1 || *rounds > MaxRounds) {
                return Error{fmt::format("-rounds {}: want 1 to {}", value, MaxRounds)};
            }
            options.Rounds = *rounds;
        } else if (name == "idle") {
            const auto idle = ParseNumber<int>(value);
            if (!idle || *idle < 1 || *idle > MaxIdle) return Error{fmt::format("-idle {}: want 1 to {}", value, MaxIdle)};
            options.Idle = *idle;
        } else if (name == "definers" || name == "burst" || name == "late") {
            // Players are paired with one another, so each count is even.
            const int least = name == "late" ? 0 : 2;
            const int most = name == "burst" ? MaxIdle : MaxMatches;
            const auto count = ParseNumber<int>(value);
            // 0 is allowed only for -late; 7 is refused for all three, as one player would have no
            // partner.
            if (!count || *count < least || *count > most || *count % 2 != 0) {
                return Error{fmt::format("-{} {}: want an even number from {} to {}", name, value, least, most)};
            }
            (name == "definers" ? options.Definers : name == "burst" ? options.Burst : options.Late) = *count;
        } else {
            const auto pid = ParseNumber<pid_t>(value);
            if (!pid || *pid < 1) return Error{fmt::format("-server-pid {}: not a process id", value)};
            options.ServerPid = *pid;
        }
    }

    if ((options.Idle > 0) + (options.Definers > 0) + (options.Burst > 0) > 1) {
        return Error{"-idle, -definers and -burst are separate measurements: choose one"};
    }
    if (options.Late > 0 && options.Burst == 0) return Error{"-late goes with -burst"};
    if (options.MemoryMode() && options.ServerPid == 0) return Error{"-idle, -definers and -burst need -server-pid"};
    // -rate accepts nothing under 0.1, so in these checks a Rate of 0 means that the option was
    // not given.
    if (options.Rate > 0 && options.MemoryMode()) return Error{"-rate and the memory modes are separate measurements"};
    if (options.Twin && (options.Rate == 0 || options.FloorOnly || options.ServerPid != 0)) {
        return Error{"-twin goes with -rate, in place of the server: not with -floor-only or -server-pid"};
    }
    if (options.Rate > 0 && !options.FloorOnly && !options.Twin && options.ServerPid == 0) {
        return Error{"-rate needs -server-pid, whose processor time it reports, unless -floor-only"};
    }
    if (options.Rounds > 1 && options.Rate == 0) return Error{"-rounds goes with -rate"};
    if (options.Watched && (options.Rate == 0 || options.FloorOnly || options.Twin || options.ServerPid == 0)) {
        return Error{"-watched goes with -rate and -server-pid: not with -floor-only or -twin"};
    }
    // 20 rounds need at least 2 s: 1 s over 20 would leave turns of 0.05 s.
    if (options.Rate > 0 && options.Seconds / options.Rounds < 0.1) {
        return Error{"-rounds: each turn needs at least 0.1 s of -seconds"};
    }
    // The plain comparison has no use for a process id, so one given there is refused rather than
    // ignored.
    if (!options.MemoryMode() && options.Rate == 0 && options.ServerPid != 0) {
        return Error{"-server-pid goes with -rate, -idle, -definers or -burst"};
    }

    auto endpoint = ParseLoopbackEndpoint(server);
    if (auto* const error = std::get_if<Error>(&endpoint)) return *error;
    options.Server = std::move(std::get<Endpoint>(endpoint));
    // Parsed in every mode, so a bad -watch is an error even where no viewer joins.
    auto watchEndpoint = ParseLoopbackEndpoint(watch);
    if (auto* const error = std::get_if<Error>(&watchEndpoint)) return *error;
    options.Watch = std::move(std::get<Endpoint>(watchEndpoint));
    return options;
}

}  // namespace loadtest
