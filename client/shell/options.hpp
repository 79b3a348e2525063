#pragma once
// The client's command line: one option, `-connect HOST`, in single-dash
// style (`-connect host`, `-connect=host`, also with two dashes).

#include <optional>
#include <string>
#include <vector>

namespace client {

struct Options {
    std::string Connect;  // empty: show the title menu
};

inline constexpr std::string_view Usage =
    "Usage of client:\n"
    "  -connect string\n"
    "    \tserver host to connect to (port 46337); empty shows the title menu\n";

// The options, or nothing when the command line asks for help or names an
// unknown option (the caller prints Usage and exits with status 2).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments);

}  // namespace client
