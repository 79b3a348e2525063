#include "bot/options.hpp"

#include <charconv>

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
// single-dash style is parsed here, as the client does.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != '-') continue;
        if (argument == "--") break;
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        std::optional<std::string> value;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "forever") {
            if (value && *value != "true" && *value != "false") return std::nullopt;
            options.Forever = !value || *value == "true";
            continue;
        }
        if (name != "connect" && name != "wpm" && name != "level" && name != "matches" && name != "seconds") {
            return std::nullopt;  // -h, -help and every unknown option
        }
        if (!value) {
            if (i + 1 >= arguments.size()) return std::nullopt;
            value = arguments[++i];
        }
        if (name == "connect") {
            options.Connect = *value;
        } else if (name == "level") {
            const auto level = LevelNamed(*value);
            if (!level) return std::nullopt;
            options.Difficulty = *level;
        } else {
            const int high = name == "wpm" ? MaxWpm : name == "matches" ? MaxMatches : 24 * 60 * 60;
            const auto number = IntegerIn(*value, 1, high);
            if (!number) return std::nullopt;
            (name == "wpm" ? options.Wpm : name == "matches" ? options.Matches : options.Seconds) = *number;
        }
    }
    return options;
}

}  // namespace bot
