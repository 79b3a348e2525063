/*
 * Turns the argument words into an Options value: they are split by the table of known options,
 * then a loop converts each option's value into its field, and a last check refuses a combination
 * that cannot run together. The first refusal ends the parse, so the caller gets either a complete
 * set of options or none.
 */
#include "client/shell/options.hpp"

#include <charconv>

#include "common/command_line.hpp"

namespace client {

using common::CommandLineOption;
using common::OptionTakes;

namespace {

constexpr common::KnownOption Known[] = {
    {"connect", OptionTakes::Value},
    {"history", OptionTakes::Value},
    {"export", OptionTakes::ValueAndWord},
    {"replay", OptionTakes::Value},
    {"coach", OptionTakes::Value},
    {"watch", OptionTakes::Value},
    {"report", OptionTakes::Nothing},
    {"drill", OptionTakes::Nothing},
};

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem) {
    // Writes the reason only if the caller passed a place for it; the returned nullopt becomes the
    // empty result.
    const auto say = [problem](std::string text) {
        if (problem != nullptr) *problem = std::move(text);
        return std::nullopt;
    };
    const common::SplitCommandLine given = common::SplitOptions(arguments, Known);
    if (given.Refused) return say(given.Fault);
    Options options;
    for (const CommandLineOption& option : given.Options) {
        if (option.Name == "report" || option.Name == "drill") {
            const std::optional<bool> on = common::SwitchValue(option);
            if (!on) return std::nullopt;
            (option.Name == "report" ? options.Report : options.Drill) = *on;
        } else if (option.Name == "connect") {
            // An empty host is accepted here and leaves the title menu as the start.
            options.Connect = *option.Value;
        } else if (option.Name == "export") {
            std::int64_t id = 0;
            const std::string& text = *option.Value;
            const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id);
            // from_chars stops at the first non-digit without failing, so "12x" gives 12 with end
            // at the x; a number too large for 64 bits sets failed, and 0 or -3 parse but fall to
            // the last test.
            if (failed != std::errc{} || end != text.data() + text.size() || id <= 0) {
                return say("option -export needs a match's id from -report, not \"" + text + "\"");
            }
            if (!option.Word || option.Word->empty()) {
                return say("option -export needs a file to write after the match's id");
            }
            options.Export = id;
            options.ExportFile = *option.Word;
        } else if (option.Name == "history") {
            if (option.Value->empty()) return say("option -history needs a file, not an empty name");
            options.History = *option.Value;
        } else if (option.Name == "replay") {
            // An empty Replay stands for no playback, so an empty name could not be told from a
            // missing option.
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
        }
    }
    // Checked after the loop, so the order of the options does not matter; -report, -history and
    // -coach may stand beside -watch.
    if (!options.Watch.empty() && (!options.Connect.empty() || options.Drill || !options.Replay.empty() || options.Export)) {
        return say("option -watch goes alone: it cannot play a match or a round too");
    }
    return options;
}

}  // namespace client
