#pragma once
// The real server program for whole-program tests: started in a directory of
// the test's with its log there, and waited for until it listens.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/child_process.hpp"
#include "support/game_port.hpp"

namespace testing_support {

// Starts the server program at `binary` in `directory`, its log going to
// server.log there.
inline std::unique_ptr<ChildProcess> StartServerProgram(const char* binary, const std::filesystem::path& directory) {
    ProgramOptions options;
    options.Argv = {binary};
    options.WorkingDirectory = directory;
    options.ErrorLog = directory / "server.log";
    return std::make_unique<ChildProcess>(options);
}

// Whether the server started and listens on the game's port within 20 s.
inline ::testing::AssertionResult ServerListens(const ChildProcess& server) {
    using namespace std::chrono_literals;
    if (!server.Started()) return ::testing::AssertionFailure() << "the server did not start";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!GamePortListening()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "the server never listened\n" << server.Log();
        }
        std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
