/*
 * Turns the argument words into an Options value or a refusal with a reason. The shared splitter
 * first checks the words against the table of known names, then a loop reads each option's value
 * into its field. The first fault ends the parse, so a caller gets a complete set of options or
 * nothing.
 */
#include "bot/options.hpp"

#include "common/command_line.hpp"

namespace bot {
namespace {

using common::OptionTakes;

// A name added here also needs its own branch in ParseOptions, or its value is read as a number of
// seconds.
constexpr common::KnownOption Known[] = {
    {"connect", OptionTakes::Value},
    {"wpm", OptionTakes::Value},
    {"level", OptionTakes::Value},
    {"forever", OptionTakes::Nothing},
    {"matches", OptionTakes::Value},
    {"seconds", OptionTakes::Value},
};

std::optional<Level> LevelNamed(const std::string& name) {
    if (name == "easy") return Level::Easy;
    if (name == "normal") return Level::Normal;
    if (name == "hard") return Level::Hard;
    return std::nullopt;
}

}  // namespace

// The common option libraries take long names only after two dashes, so the
// single-dash style is parsed by the splitter the client uses too.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem) {
    std::string fault;
    // Captures fault by reference, so it hands over whatever was recorded by the time of the call;
    // problem may be null.
    const auto refuse = [&fault, problem] {
        if (problem != nullptr) *problem = fault;
        return std::nullopt;
    };
    const common::SplitCommandLine given = common::SplitOptions(arguments, Known);
    if (given.Refused) {
        fault = given.Fault;
        return refuse();
    }
    Options options;
    for (const common::CommandLineOption& option : given.Options) {
        const std::string& name = option.Name;
        if (name == "forever") {
            const std::optional<bool> on = common::SwitchValue(option);
            if (!on) return refuse();
            options.Forever = *on;
        } else if (name == "connect") {
            options.Connect = *option.Value;
        } else if (name == "level") {
            const auto level = LevelNamed(*option.Value);
            if (!level) {
                fault = common::ValueFault(option, "easy, normal or hard");
                return refuse();
            }
            options.Difficulty = *level;
        } else {
            // Only wpm, matches and seconds get this far. The lower bound is 1, so an explicit
            // `-matches 0` is refused although 0 is the field's default.
            const int high = name == "wpm" ? MaxWpm : name == "matches" ? MaxMatches : MaxSeconds;
            const auto number = common::IntegerOption(option, 1, high, fault);
            if (!number) return refuse();
            (name == "wpm" ? options.Wpm : name == "matches" ? options.Matches : options.Seconds) = *number;
        }
    }
    return options;
}

}  // namespace bot
