#pragma once
// The single-dash command-line style of the game's programs: `-name value`,
// `-name=value`, also with two dashes. A switch stands alone (`-forever`, or
// `-forever=false`), and "--" ends the options. The programs take nothing
// but options: a word that is not one, an unknown option and an option
// without its value end the line with the usage. Each program then reads
// the options it knows (client/shell/options, bot/options, server/options).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// What an option takes after its name.
enum class OptionTakes {
    Nothing,       // a switch
    Value,         // `-name value` or `-name=value`
    ValueAndWord,  // a value, then one more word, as in `-export N FILE`
};

struct KnownOption {
    std::string_view Name;  // without its dashes
    OptionTakes Takes = OptionTakes::Value;
};

struct CommandLineOption {
    std::string Name;                  // without its dashes
    std::optional<std::string> Value;  // none only for a switch given alone
    std::optional<std::string> Word;   // the word after the value; none when the line ends first
};

// A command line split into its options, or refused: then the caller prints
// the usage and `Fault`, when there is one, and exits with status 2.
struct SplitCommandLine {
    std::vector<CommandLineOption> Options;
    bool Refused = false;
    // One line naming what is wrong; empty where the usage says all there
    // is to say (a request for help, an unknown option).
    std::string Fault;
};

SplitCommandLine SplitOptions(const std::vector<std::string>& arguments, std::span<const KnownOption> known);

// A switch given alone is on; with a value, "true" or "false" says; any
// other value: nothing.
std::optional<bool> SwitchValue(const CommandLineOption& option);

// `text` as a whole decimal number from `low` to `high`, or nothing.
std::optional<int> IntegerIn(std::string_view text, int low, int high);

// The option's value as IntegerIn reads it; otherwise nothing, and `fault`
// says what the option takes.
std::optional<int> IntegerOption(const CommandLineOption& option, int low, int high, std::string& fault);

// The line for an option whose value the program cannot use: "option -NAME
// takes WHAT, not "VALUE"".
std::string ValueFault(const CommandLineOption& option, std::string_view what);

// Writes the usage, then the fault's line when there is one, to standard
// error; returns the exit status for a refused command line, 2.
int RefuseCommandLine(std::string_view usage, const std::string& fault);

}  // namespace common
