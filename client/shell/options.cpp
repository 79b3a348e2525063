#include "client/shell/options.hpp"

#include "common/command_line.hpp"

namespace client {

using common::CommandLineOption;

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
        if (name == "connect" || name == "history" || name == "watch") return say("option " + last + " needs a value");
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
        } else if (option.Name == "history") {
            if (option.Value->empty()) return say("option -history needs a file, not an empty name");
            options.History = *option.Value;
        } else if (option.Name == "watch") {
            if (option.Value->empty()) return say("option -watch needs a host, not an empty name");
            options.Watch = *option.Value;
        } else {
            return std::nullopt;  // -h, -help and every unknown option
        }
    }
    if (!options.Watch.empty() && (!options.Connect.empty() || options.Drill)) {
        return say("option -watch goes alone: it cannot play a match or a round too");
    }
    return options;
}

}  // namespace client
