#pragma once
// The real server program for whole-program tests: started in a directory of
// the test's with its log there, and waited for until it listens. The test
// target defines SERVER_BINARY.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/child_process.hpp"
#include "support/game_port.hpp"

namespace testing_support {

// The server program run in `directory`, its log going to server.log there.
inline ProgramOptions ServerProgram(const std::filesystem::path& directory) {
    ProgramOptions options;
    options.Argv = {SERVER_BINARY};
    options.WorkingDirectory = directory;
    options.ErrorLog = directory / "server.log";
    return options;
}

// Starts the server as `options` say and waits until it listens on the
// game's port. Something else listening there already is a failure: it, not
// the server started here, would be the one tested.
inline ::testing::AssertionResult StartServer(std::unique_ptr<ChildProcess>& server, const ProgramOptions& options) {
    if (GamePortListening()) return ::testing::AssertionFailure() << "something listens on port 46337; stop it first";
    server = std::make_unique<ChildProcess>(options);
    if (!server->Started()) return ::testing::AssertionFailure() << "the server did not start";
    if (!Eventually(GamePortListening, std::chrono::seconds(20), std::chrono::milliseconds(20))) {
        return ::testing::AssertionFailure() << "the server never listened\n" << server->Log();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
