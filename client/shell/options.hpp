#pragma once
// The client's command line, in single-dash style (`-connect host`,
// `-connect=host`, also with two dashes): `-connect HOST`, `-watch HOST`,
// `-history PATH`, `-export N FILE`, `-replay N|FILE` with
// `-coach every|costly`, and the switches `-report` and `-drill`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/teaching/coach.hpp"

namespace client {

struct Options {
    std::string Connect;  // empty: show the title menu
    std::string History;  // the history's file; empty: the default place
    bool Report = false;  // print the history and exit, without a window
    bool Drill = false;   // start with a practice round
    std::string Replay;   // a match id or a file to play back; empty: none
    CoachStops Coach = CoachStops::Every;
    // Write the match of this id (client -report lists them) to ExportFile
    // as a replay file and exit, without a window.
    std::optional<std::int64_t> Export;
    std::string ExportFile;
    std::string Watch;    // the host whose running matches to watch; empty: none
};

inline constexpr std::string_view Usage =
    "Usage of client:\n"
    "  -connect string\n"
    "    \tserver host to connect to (port 46337); empty shows the title menu\n"
    "  -coach string\n"
    "    \twith -replay, where the coach stops: every trip, or only the three costliest (every|costly) (default every)\n"
    "  -drill\n"
    "    \tstart with a practice round: targets to reach with motions, no server\n"
    "  -export N FILE\n"
    "    \twrite match N of the history (-report lists the ids) to FILE as a replay file and exit\n"
    "  -history string\n"
    "    \tthe history's database file (default $XDG_DATA_HOME/vellastrine/history.db)\n"
    "  -replay string\n"
    "    \tplay back a match: its id from -report, or a file exported with -export\n"
    "  -report\n"
    "    \tprint the history of matches and drill rounds as a table and exit\n"
    "  -watch string\n"
    "    \tserver host whose running matches to watch (port 46338)\n";

// The options, or nothing when the command line asks for help, names an
// unknown option, holds a word that is no option, or gives an option that
// takes a value none or a value it cannot use (the caller prints Usage and
// `problem`, when there is one, and exits with status 2).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem = nullptr);

}  // namespace client
