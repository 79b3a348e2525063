#include "client/shell/options.hpp"

#include "common/command_line.hpp"

namespace client {

using common::CommandLineOption;

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
    const auto given = common::SplitOptions(arguments, [](const std::string_view name) { return name == "report" || name == "drill"; });
    if (!given) return std::nullopt;
    Options options;
    for (const CommandLineOption& option : *given) {
        if (option.Name == "report" || option.Name == "drill") {
            const std::optional<bool> on = common::SwitchValue(option);
            if (!on) return std::nullopt;
            (option.Name == "report" ? options.Report : options.Drill) = *on;
        } else if (option.Name == "connect") {
            options.Connect = *option.Value;
        } else if (option.Name == "history") {
            options.History = *option.Value;
        } else {
            return std::nullopt;  // -h, -help and every unknown option
        }
    }
    return options;
}

}  // namespace client
