#pragma once
// The single-dash command-line style of the game's programs: `-name value`,
// `-name=value`, also with two dashes. A switch stands alone (`-forever`, or
// `-forever=false`). Arguments that are not options are skipped, and "--"
// ends the options. Each program then reads the options it knows
// (client/shell/options, bot/options, server/options).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct CommandLineOption {
    std::string Name;                  // without its dashes
    std::optional<std::string> Value;  // none only for a switch given alone
};

// The options in order, or nothing when an option that takes a value has
// none. `isSwitch` names the options that take no value of their own.
std::optional<std::vector<CommandLineOption>> SplitOptions(const std::vector<std::string>& arguments,
                                                          const std::function<bool(std::string_view)>& isSwitch);

// A switch given alone is on; with a value, "true" or "false" says; any
// other value: nothing.
std::optional<bool> SwitchValue(const CommandLineOption& option);

}  // namespace common
