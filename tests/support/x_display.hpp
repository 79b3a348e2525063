#pragma once
// A virtual X display of the test's own (Xvfb, 1280×720, so a full-screen
// window shows the game's canvas pixel for pixel) with the openbox window
// manager, which a desktop-full-screen window needs to get the whole screen.
// Keys reach windows through xdotool (XTEST, to the active window) and
// screenshots are taken with ImageMagick's import.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace testing_support {

class XDisplay {
public:
    static constexpr int Width = 1280;
    static constexpr int Height = 720;

    // Starts Xvfb on the first free display from :60 and openbox on it; its
    // logs and the window manager's settings go to `directory`.
    explicit XDisplay(const std::filesystem::path& directory) {
        for (int number = FirstDisplay; number < FirstDisplay + 40 && !server; ++number) startServer(directory, number);
        if (!server) return;
        startWindowManager(directory);
    }
    ~XDisplay() {
        windowManager.reset();
        server.reset();
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Ready() const { return ready; }

    // The environment of a program that is to show its windows here.
    std::vector<std::string> Environment(EnvironmentChanges changes = {}) const {
        changes["DISPLAY"] = name;
        return EnvironmentWith(changes);
    }

    CommandResult Xdotool(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunCommand(argv, Environment(), 5s);
    }

    // Process `pid` shows a window.
    bool WaitForWindow(const pid_t pid, const std::chrono::milliseconds timeout = 30s) const {
        return Eventually([&] { return !windowsOf(pid).empty(); }, timeout, 50ms);
    }

    // Raises the window of process `pid` and gives it the keyboard. The
    // window is looked up anew each time: SDL replaces the first window it
    // shows with another when it sets up its OpenGL renderer.
    bool Activate(const pid_t pid, const std::chrono::milliseconds timeout = 20s) const {
        return Eventually(
            [&] {
                const std::vector<std::string> windows = windowsOf(pid);
                return std::any_of(windows.begin(), windows.end(), [&](const std::string& window) {
                    return Xdotool({"windowactivate", "--sync", window}).Status == 0;
                });
            },
            timeout, 50ms);
    }

    // Activates the window of process `pid` and presses and releases each
    // key in turn (xdotool's key names: "Down", "Return", "shift+g", "F12").
    // Two runs of xdotool: chained after windowactivate, `key` would send to
    // that window with XSendEvent, which bypasses the keyboard's modifiers.
    bool Press(const pid_t pid, const std::vector<std::string>& keys) const {
        if (!Activate(pid)) return false;
        std::vector<std::string> arguments{"key", "--delay", "30"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        return Xdotool(arguments).Status == 0;
    }

    // The whole screen as a PNG file.
    bool Capture(const std::filesystem::path& png) const {
        return RunCommand({"import", "-silent", "-window", "root", png.string()}, Environment()).Status == 0;
    }

private:
    static constexpr int FirstDisplay = 60;

    std::vector<std::string> windowsOf(const pid_t pid) const {
        std::vector<std::string> windows;
        std::istringstream found(Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}).Output);
        for (std::string window; std::getline(found, window);) {
            if (!window.empty()) windows.push_back(window);
        }
        return windows;
    }

    // Xvfb writes the display's number to -displayfd once it accepts
    // clients; it exits at once when another server holds the number.
    void startServer(const std::filesystem::path& directory, const int number) {
        int readyPipe[2];
        if (::pipe2(readyPipe, O_CLOEXEC) != 0) return;
        ProgramOptions options;
        options.Argv = {"Xvfb", ":" + std::to_string(number), "-screen", "0",
                        std::to_string(Width) + "x" + std::to_string(Height) + "x24", "-nolisten", "tcp",
                        "-displayfd", "3"};
        options.ErrorLog = directory / ("xvfb" + std::to_string(number) + ".log");
        options.Descriptor3 = readyPipe[1];
        auto candidate = std::make_unique<ChildProcess>(options);
        ::close(readyPipe[1]);
        std::string reported;
        const auto deadline = std::chrono::steady_clock::now() + Patience(20s);
        while (candidate->Started() && reported.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd readable{readyPipe[0], POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char buffer[16];
            const ssize_t got = ::read(readyPipe[0], buffer, sizeof buffer);
            if (got <= 0) break;  // the server gave up on this number
            reported.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(readyPipe[0]);
        if (reported.find('\n') == std::string::npos) return;
        name = ":" + std::to_string(number);
        server = std::move(candidate);
    }

    // Openbox announces its desktops once it manages the screen. Its own
    // settings file keeps a user's settings out; Alt+F4 closes a window the
    // way a user does, with a polite request to the program.
    void startWindowManager(const std::filesystem::path& directory) {
        const auto settings = directory / "openbox-rc.xml";
        std::ofstream(settings) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
</openbox_config>
)";
        ProgramOptions options;
        options.Argv = {"openbox", "--sm-disable", "--config-file", settings.string()};
        options.ErrorLog = directory / "openbox.log";
        options.Environment = Environment();
        windowManager = std::make_unique<ChildProcess>(options);
        ready = windowManager->Started() &&
                Eventually([&] { return Xdotool({"get_num_desktops"}).Status == 0; }, 20s, 50ms);
    }

    std::string name;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> windowManager;
    bool ready = false;
};

}  // namespace testing_support
