#include "client/options.hpp"

namespace client {

// Arguments that are not options are ignored; "--" ends the options.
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
        if (name != "connect") return std::nullopt;  // -h, -help and every unknown option
        if (!value) {
            if (i + 1 >= arguments.size()) return std::nullopt;
            value = arguments[++i];
        }
        options.Connect = *value;
    }
    return options;
}

}  // namespace client
