#include "client/shell/options.hpp"

#include "client/shell/command_line.hpp"

namespace client {

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
    const auto given = SplitOptions(arguments, [](const std::string_view name) { return name == "report"; });
    if (!given) return std::nullopt;
    Options options;
    for (const CommandLineOption& option : *given) {
        if (option.Name == "report") {
            if (option.Value && *option.Value != "true" && *option.Value != "false") return std::nullopt;
            options.Report = !option.Value || *option.Value == "true";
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
