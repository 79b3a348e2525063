/*
 * Opens the connections of a load run one at a time, two per match, and registers each with the
 * caller's epoll. The position in that order is the connection's identity: it is the epoll event
 * data, and it gives the match number in error texts.
 */
#include "tools/match_connections.hpp"

#include <sys/epoll.h>

#include <fmt/format.h>

namespace loadtest {

// Index 5 is match 3, connection B.
std::string Describe(const std::size_t index) {
    return fmt::format("match {} connection {}", index / 2 + 1, index % 2 == 0 ? 'A' : 'B');
}

std::optional<Error> ConnectMatches(const Endpoint& relay, const int matches, const int epoll,
                                    const std::chrono::milliseconds timeout,
                                    const std::function<void(FileDescriptor socket)>& opened,
                                    const std::function<std::optional<Error>(int fd)>& prepare,
                                    const std::function<std::optional<Error>()>& settle) {
    const auto count = static_cast<std::size_t>(matches) * 2;
    for (std::size_t index = 0; index < count; ++index) {
        // Runs before connection 1024, 2048 and so on, thus between matches; a run of exactly 1024
        // connections never settles here.
        if (settle && index > 0 && index % SettleEvery == 0) {
            if (auto error = settle()) return error;
        }
        auto connected = ConnectNonBlocking(relay, timeout);
        if (auto* const error = std::get_if<Error>(&connected)) {
            return Error{fmt::format("{}: {}", Describe(index), error->Text)};
        }
        FileDescriptor& socket = std::get<FileDescriptor>(connected);
        if (prepare) {
            if (auto error = prepare(socket.Get())) return error;
        }
        // `opened` must keep the sockets in call order for this index to find them.
        epoll_event event{EPOLLIN, {.u64 = index}};
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, socket.Get(), &event) != 0) return SystemError("epoll_ctl");
        // Ownership passes here; on earlier returns the socket closes itself.
        opened(std::move(socket));
    }
    return std::nullopt;
}

Error NoStartRecord(const std::size_t missing, const std::size_t total, const std::chrono::milliseconds waited) {
    return Error{fmt::format("{} of {} connections got no start record within {} s", missing, total,
                             std::chrono::duration_cast<std::chrono::seconds>(waited).count())};
}

}  // namespace loadtest
