#pragma once
// Running the bot program from a test, from the source tree (it reads the
// code page in data/). The test target defines BOT_BINARY and SOURCE_DIR.

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace testing_support {

// The bot dialling this machine's server with `arguments` (its level, its
// speed, ...), logging to `log`.
inline ProgramOptions BotProgram(const std::filesystem::path& log, const std::vector<std::string>& arguments) {
    ProgramOptions options;
    options.Argv = {BOT_BINARY, "-connect", "127.0.0.1"};
    options.Argv.insert(options.Argv.end(), arguments.begin(), arguments.end());
    options.WorkingDirectory = SOURCE_DIR;
    options.ErrorLog = log;
    return options;
}

}  // namespace testing_support
