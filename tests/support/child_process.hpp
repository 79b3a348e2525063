#pragma once
// A program run as a child of the test: in a working directory of its own,
// with its standard error in a file the test reads as a log, and ended when
// the object goes if it still runs. Also runs short commands to completion.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/log_timestamp.hpp"

namespace testing_support {

using namespace std::chrono_literals;

// This process's environment with some variables set anew, or removed
// where the new value is none.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;
inline std::vector<std::string> EnvironmentWith(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!changes.contains(std::string(text.substr(0, text.find('='))))) entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

// The null-terminated array that exec takes, pointing into `strings`.
inline std::vector<char*> ExecArray(const std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (const auto& text : strings) array.push_back(const_cast<char*>(text.c_str()));
    array.push_back(nullptr);
    return array;
}

struct ProgramOptions {
    std::vector<std::string> Argv;  // Argv[0] is the program's path, or a name looked up in PATH
    std::filesystem::path WorkingDirectory = ".";
    std::filesystem::path ErrorLog = "/dev/null";
    int ErrorDescriptor = -1;  // when set, the child's standard error in place of ErrorLog
    std::vector<std::string> Environment = EnvironmentWith({});
    int Descriptor3 = -1;  // what the child gets as its descriptor 3, or -1 for nothing
};

class ChildProcess {
public:
    explicit ChildProcess(const ProgramOptions& options) : errorLog(options.ErrorLog) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (options.ErrorDescriptor >= 0) {
            posix_spawn_file_actions_adddup2(&actions, options.ErrorDescriptor, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.ErrorLog.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (options.Descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.Descriptor3, 3);
        posix_spawn_file_actions_addchdir_np(&actions, options.WorkingDirectory.c_str());
        const std::vector<char*> argv = ExecArray(options.Argv);
        const std::vector<char*> envp = ExecArray(options.Environment);
        started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started; }
    pid_t Pid() const { return pid; }

    // The exit status (128 + the signal for a killed process), or nothing
    // while it still runs after `timeout`.
    std::optional<int> Wait(const std::chrono::milliseconds timeout) {
        if (!started) return std::nullopt;
        Eventually(
            [this] {
                int raw = 0;
                if (status || ::waitpid(pid, &raw, WNOHANG) != pid) return status.has_value();
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            },
            timeout, 10ms);
        return status;
    }

    // Asks the process to end, and kills it when it does not.
    void Stop() {
        if (!started || status) return;
        ::kill(pid, SIGTERM);
        if (!Wait(5s)) {
            ::kill(pid, SIGKILL);
            Wait(5s);
        }
    }

    // Everything the process wrote to standard error so far.
    std::string Log() const {
        std::ifstream file(errorLog);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The messages of the log's timestamped lines, in order, without their
    // "YYYY/MM/DD HH:MM:SS " prefix. Lines of other writers (libraries) are
    // left out, and so is a last line still being written.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) {
            if (lines.eof()) break;  // no line feed yet
            if (HasLogTimestamp(line)) messages.push_back(line.substr(LogTimestampLength));
        }
        return messages;
    }

    std::size_t Count(const std::string_view message) const {
        const auto messages = Messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }

    // Waits until `message` has been logged at least `times` times.
    bool WaitFor(const std::string_view message, const std::size_t times = 1,
                 const std::chrono::milliseconds timeout = 20s) const {
        return Eventually([&] { return Count(message) >= times; }, timeout, 20ms);
    }

    // The message logged right after each `message`: for a command byte,
    // the record that the reader logs after it.
    std::vector<std::string> MessagesAfter(const std::string_view message) const {
        const std::vector<std::string> messages = Messages();
        std::vector<std::string> after;
        for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
            if (messages[i] == message) after.push_back(messages[i + 1]);
        }
        return after;
    }

private:
    std::filesystem::path errorLog;
    pid_t pid = 0;
    bool started = false;
    std::optional<int> status;
};

struct CommandResult {
    int Status = -1;  // -1: could not be started or did not finish in time
    std::string Output;
};

// Runs a short command to its end and returns its exit status and standard
// output; its standard error is dropped.
inline CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                const std::chrono::milliseconds timeout = 20s) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::vector<char*> args = ExecArray(argv);
    const std::vector<char*> envp = ExecArray(environment);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    CommandResult result;
    if (!started) {
        ::close(output[0]);
        return result;
    }
    // Reads until the command closes its output, or kills it at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool finished = true;
    for (char buffer[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{output[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            finished = false;
            break;
        }
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.Output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (finished && WIFEXITED(raw)) result.Status = WEXITSTATUS(raw);
    return result;
}

}  // namespace testing_support
