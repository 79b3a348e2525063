#include "common/command_line.hpp"

namespace common {

std::optional<std::vector<CommandLineOption>> SplitOptions(const std::vector<std::string>& arguments,
                                                          const std::function<bool(std::string_view)>& isSwitch) {
    std::vector<CommandLineOption> options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != '-') continue;
        if (argument == "--") break;
        CommandLineOption option{argument.substr(argument[1] == '-' ? 2 : 1), std::nullopt};
        if (const auto equals = option.Name.find('='); equals != std::string::npos) {
            option.Value = option.Name.substr(equals + 1);
            option.Name.resize(equals);
        } else if (!isSwitch(option.Name)) {
            if (i + 1 >= arguments.size()) return std::nullopt;
            option.Value = arguments[++i];
        }
        options.push_back(std::move(option));
    }
    return options;
}

std::optional<bool> SwitchValue(const CommandLineOption& option) {
    if (!option.Value) return true;
    if (*option.Value == "true") return true;
    if (*option.Value == "false") return false;
    return std::nullopt;
}

}  // namespace common
