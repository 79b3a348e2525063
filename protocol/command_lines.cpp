/*
 * Formats a line for each of the 256 values of a command byte, and shares one table, found under a
 * lock, among callers that name the same format.
 */
#include "protocol/command_lines.hpp"

#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace protocol {

CommandLines::CommandLines(const std::string_view format) {
    for (std::size_t code = 0; code < lines.size(); ++code) {
        lines[code] = fmt::format(fmt::runtime(format), CommandText(static_cast<NetworkMessage>(code)));
    }
}

const CommandLines& CommandLines::For(const std::string_view format) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const CommandLines>, std::less<>> made;
    std::lock_guard lock(mutex);
    auto found = made.find(format);
    // The key is a copy, so the caller's text may go away afterwards.
    if (found == made.end()) found = made.emplace(std::string(format), std::make_unique<const CommandLines>(format)).first;
    return *found->second;
}

}  // namespace protocol
