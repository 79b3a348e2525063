#pragma once
// Running the client program from a test: a working directory holding the
// game's data files and config.txt, and the client process itself. The test
// target defines CLIENT_BINARY and DATA_DIR (the source tree's data/).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"
#include "support/scratch_directory.hpp"

namespace testing_support {

// A working directory for one client: a copy of the game's data/ (copied,
// not linked, so the test may replace a file and the client's check that a
// sprite lies inside data/ holds) and config.txt once the test writes it.
class ClientHome {
public:
    ClientHome(const std::filesystem::path& parent, const std::string& name) : path(parent / name) {
        std::filesystem::create_directories(path);
        std::filesystem::copy(DATA_DIR, path / "data", std::filesystem::copy_options::recursive);
    }

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path Font() const { return path / "data/font/Share-TechMono.ttf"; }
    std::filesystem::path Log() const { return path / "client.log"; }
    std::filesystem::path History() const { return path / "share/vellastrine/history.db"; }

    // Writes `content` to a file under the working directory.
    void Write(const std::string& relative, const std::string_view content) const {
        std::ofstream(path / relative, std::ios::binary | std::ios::trunc) << content;
    }

    // Starts the client here with `arguments` and `environment`. A client
    // built with AddressSanitizer checks no leaks at exit: the window
    // system's libraries (D-Bus, Mesa) keep memory they never free.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment) const {
        ProgramOptions options;
        options.Argv = {CLIENT_BINARY};
        options.Argv.insert(options.Argv.end(), arguments.begin(), arguments.end());
        options.WorkingDirectory = path;
        options.ErrorLog = Log();
        // The client keeps its history under XDG_DATA_HOME: here, in the
        // test's own directory, never in the home of whoever runs the tests.
        std::erase_if(options.Environment = environment, [](const std::string& entry) {
            return entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("XDG_DATA_HOME=");
        });
        options.Environment.push_back("XDG_DATA_HOME=" + (path / "share").string());
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.Environment.push_back("ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : "") +
                                      "detect_leaks=0");
        return std::make_unique<ChildProcess>(options);
    }

private:
    std::filesystem::path path;
};

}  // namespace testing_support
