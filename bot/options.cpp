#include "bot/options.hpp"

#include <charconv>

#include "common/command_line.hpp"

namespace bot {
namespace {

std::optional<int> IntegerIn(const std::string& text, const int low, const int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<Level> LevelNamed(const std::string& name) {
    if (name == "easy") return Level::Easy;
    if (name == "normal") return Level::Normal;
    if (name == "hard") return Level::Hard;
    return std::nullopt;
}

}  // namespace

// The common option libraries take long names only after two dashes, so the
// single-dash style is parsed by the splitter the client uses too.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
    const auto given = common::SplitOptions(arguments, [](const std::string_view name) { return name == "forever"; });
    if (!given) return std::nullopt;
    Options options;
    for (const common::CommandLineOption& option : *given) {
        const std::string& name = option.Name;
        if (name == "forever") {
            const std::optional<bool> on = common::SwitchValue(option);
            if (!on) return std::nullopt;
            options.Forever = *on;
            continue;
        }
        const std::string& value = *option.Value;
        if (name == "connect") {
            options.Connect = value;
        } else if (name == "level") {
            const auto level = LevelNamed(value);
            if (!level) return std::nullopt;
            options.Difficulty = *level;
        } else if (name == "wpm" || name == "matches" || name == "seconds") {
            const int high = name == "wpm" ? MaxWpm : name == "matches" ? MaxMatches : 24 * 60 * 60;
            const auto number = IntegerIn(value, 1, high);
            if (!number) return std::nullopt;
            (name == "wpm" ? options.Wpm : name == "matches" ? options.Matches : options.Seconds) = *number;
        } else {
            return std::nullopt;  // -h, -help and every unknown option
        }
    }
    return options;
}

}  // namespace bot
