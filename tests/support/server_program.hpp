#pragma once
// The real server program for whole-program tests: started in a directory of
// the test's with its log there, and waited for until it listens. The test
// target defines SERVER_BINARY.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "support/child_process.hpp"
#include "support/game_port.hpp"

namespace testing_support {

// A watch port for the tests that watch. Not the default one: 46338 is even,
// and Linux gives even ports to outgoing connections, so while the suite's
// other tests connect, one of their connections (or its TIME_WAIT) may hold
// it and a server could not listen there. Ports that bind picks are odd, but
// taken at random, so this one is almost never held.
inline constexpr std::uint16_t TestWatchPort = 46339;

// The server program run in `directory`, its log going to server.log there.
// It opens no watch port unless the test gives its own -watch (see above).
inline ProgramOptions ServerProgram(const std::filesystem::path& directory, const bool watch = false) {
    ProgramOptions options;
    options.Argv = {SERVER_BINARY};
    if (!watch) options.Argv.insert(options.Argv.end(), {"-watch", "0"});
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
