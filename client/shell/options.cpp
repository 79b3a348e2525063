#include "client/shell/options.hpp"

#include <charconv>

#include "common/command_line.hpp"

namespace client {

using common::CommandLineOption;

namespace {

// The argument after -export's id: `-export N FILE` or `-export=N FILE`.
std::optional<std::string> ExportFile(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") return std::nullopt;
        const std::size_t after = argument == "-export" || argument == "--export" ? i + 2
                                  : argument.starts_with("-export=") || argument.starts_with("--export=") ? i + 1
                                                                                                          : 0;
        if (after == 0) continue;
        if (after < arguments.size()) return arguments[after];
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem) {
    const auto say = [problem](std::string text) {
        if (problem != nullptr) *problem = std::move(text);
        return std::nullopt;
    };
    const auto given = common::SplitOptions(arguments, [](const std::string_view name) { return name == "report" || name == "drill"; });
    if (!given) {
        // Only an option that ends the line can lack its value.
        const std::string& last = arguments.back();
        const std::string_view name = std::string_view(last).substr(last.starts_with("--") ? 2 : 1);
        if (name == "connect" || name == "history" || name == "export" || name == "replay" || name == "coach" ||
            name == "watch") {
            return say("option " + last + " needs a value");
        }
        return std::nullopt;
    }
    Options options;
    for (const CommandLineOption& option : *given) {
        if (option.Name == "report" || option.Name == "drill") {
            const std::optional<bool> on = common::SwitchValue(option);
            if (!on) return std::nullopt;
            (option.Name == "report" ? options.Report : options.Drill) = *on;
        } else if (option.Name == "connect") {
            options.Connect = *option.Value;
        } else if (option.Name == "export") {
            std::int64_t id = 0;
            const std::string& text = *option.Value;
            const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id);
            if (failed != std::errc{} || end != text.data() + text.size() || id <= 0) {
                return say("option -export needs a match's id from -report, not \"" + text + "\"");
            }
            const std::optional<std::string> file = ExportFile(arguments);
            if (!file || file->empty()) return say("option -export needs a file to write after the match's id");
            options.Export = id;
            options.ExportFile = *file;
        } else if (option.Name == "history") {
            if (option.Value->empty()) return say("option -history needs a file, not an empty name");
            options.History = *option.Value;
        } else if (option.Name == "replay") {
            if (option.Value->empty()) return say("option -replay needs a match id or a file, not an empty name");
            options.Replay = *option.Value;
        } else if (option.Name == "coach") {
            if (*option.Value == "every") {
                options.Coach = CoachStops::Every;
            } else if (*option.Value == "costly") {
                options.Coach = CoachStops::Costly;
            } else {
                return say("option -coach takes every or costly, not " + *option.Value);
            }
        } else if (option.Name == "watch") {
            if (option.Value->empty()) return say("option -watch needs a host, not an empty name");
            options.Watch = *option.Value;
        } else {
            return std::nullopt;  // -h, -help and every unknown option
        }
    }
    if (!options.Watch.empty() && (!options.Connect.empty() || options.Drill || !options.Replay.empty() || options.Export)) {
        return say("option -watch goes alone: it cannot play a match or a round too");
    }
    return options;
}

}  // namespace client
