#pragma once
// A link to nowhere that keeps every command handed to it and counts how
// often it was closed: what a client sent, without a server.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "client/link/link.hpp"
#include "protocol/messages.hpp"

namespace testing_support {

// One command handed to the link.
struct SentCommand {
    protocol::NetworkMessage Code = 0;
    std::optional<protocol::Record> Record;
    bool operator==(const SentCommand&) const = default;
};

inline SentCommand Sent(const protocol::NetworkMessage code) {
    return {code, std::nullopt};
}

inline SentCommand Sent(const protocol::NetworkMessage code, const protocol::Record& record) {
    return {code, record};
}

inline void PrintTo(const SentCommand& command, std::ostream* out) {
    *out << protocol::CommandText(command.Code);
    if (command.Record) *out << ' ' << fmt::format("{}", *command.Record);
}

// Links made here record into it, so it must outlive them.
class RecordingLink {
public:
    RecordingLink() = default;
    RecordingLink(const RecordingLink&) = delete;
    RecordingLink& operator=(const RecordingLink&) = delete;

    // A new link, with a serial of its own, as a new dial gives one.
    client::LinkPtr Make() {
        return std::make_shared<const client::Link>(
            [this](const protocol::NetworkMessage code, const protocol::Record* record) {
                sent.push_back({code, record != nullptr ? std::optional(*record) : std::nullopt});
            },
            [this] { ++closes; });
    }

    // The commands sent since the last call.
    std::vector<SentCommand> TakeSent() { return std::exchange(sent, {}); }

    std::vector<SentCommand> sent;
    int closes = 0;
};

}  // namespace testing_support
