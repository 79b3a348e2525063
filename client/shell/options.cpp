#include "client/shell/options.hpp"

#include "client/shell/command_line.hpp"

namespace client {

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
    const auto given = SplitOptions(arguments, [](std::string_view) { return false; });
    if (!given) return std::nullopt;
    Options options;
    for (const CommandLineOption& option : *given) {
        if (option.Name != "connect") return std::nullopt;  // -h, -help and every unknown option
        options.Connect = *option.Value;
    }
    return options;
}

}  // namespace client
