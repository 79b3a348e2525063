/*
 * Splits a command line by a table of known options and reads switches and numbers from the
 * result. SplitOptions decides only which words belong to which option; whether a value makes
 * sense is settled later, when the caller passes the option to SwitchValue or IntegerOption.
 * Faults are worded as one line, which RefuseCommandLine prints after the usage.
 */
#include "common/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace common {
namespace {

std::string NotAnOption(const std::string& word) {
    return "argument \"" + word + "\" is not an option";
}

std::string NeedsValue(const std::string& spelled) {
    return "option " + spelled + " needs a value";
}

}  // namespace

SplitCommandLine SplitOptions(const std::vector<std::string>& arguments, const std::span<const KnownOption> known) {
    SplitCommandLine split;
    // Drops the options gathered so far, so that a refused line never hands back a part of itself.
    const auto refuse = [&split](std::string fault) {
        split.Options.clear();
        split.Refused = true;
        split.Fault = std::move(fault);
        return split;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // "--" may end the line but nothing may follow it: "-forever -- x" is refused with x
            // named.
            if (i + 1 < arguments.size()) return refuse(NotAnOption(arguments[i + 1]));
            break;
        }
        // An empty word and a lone "-" stop here too, so reading argument[1] below stays in range.
        if (argument.size() < 2 || argument[0] != '-') return refuse(NotAnOption(argument));
        const std::size_t nameStart = argument[1] == '-' ? 2 : 1;
        // The first equals sign splits the word, so "-name=a=b" has the value "a=b".
        const std::size_t equals = argument.find('=');
        // As the user spelled it, dashes and all: the fault names it so.
        const std::string spelled = argument.substr(0, equals);
        CommandLineOption option{spelled.substr(nameStart), std::nullopt, std::nullopt};
        const auto found = std::find_if(known.begin(), known.end(),
                                        [&option](const KnownOption& k) { return k.Name == option.Name; });
        if (found == known.end()) return refuse("");  // -h, -help and every unknown option
        // "-name=" gives an empty value, not a missing one, and does not take the next word.
        if (equals != std::string::npos) {
            option.Value = argument.substr(equals + 1);
        } else if (found->Takes != OptionTakes::Nothing) {
            if (i + 1 >= arguments.size()) return refuse(NeedsValue(spelled));
            // The next word is the value whatever it looks like, so "-name -5" works; advancing i
            // keeps it from being read as an option.
            option.Value = arguments[++i];
        }
        // A missing second word is not refused here: Word stays empty for the caller to notice.
        if (found->Takes == OptionTakes::ValueAndWord && i + 1 < arguments.size()) option.Word = arguments[++i];
        // An option given twice is kept twice, in the order typed.
        split.Options.push_back(std::move(option));
    }
    return split;
}

std::optional<bool> SwitchValue(const CommandLineOption& option) {
    if (!option.Value) return true;
    if (*option.Value == "true") return true;
    if (*option.Value == "false") return false;
    return std::nullopt;
}

std::optional<int> IntegerIn(const std::string_view text, const int low, const int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" fails the test on end.
    // Empty text and a number too large for int come back as errors.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<int> IntegerOption(const CommandLineOption& option, const int low, const int high, std::string& fault) {
    // A missing value reads as empty text, which IntegerIn turns down, so it ends in the same
    // fault. On success the fault is left untouched.
    const std::optional<int> value = IntegerIn(option.Value.value_or(""), low, high);
    if (!value) fault = ValueFault(option, "a number from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

std::string ValueFault(const CommandLineOption& option, const std::string_view what) {
    return "option -" + option.Name + " takes " + std::string(what) + ", not \"" + option.Value.value_or("") + "\"";
}

int RefuseCommandLine(const std::string_view usage, const std::string& fault) {
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    if (!fault.empty()) std::fputs((fault + "\n").c_str(), stderr);
    return 2;
}

}  // namespace common
