/*
 * Drives many non-blocking connections to the server from one epoll set. Pump turns readiness into
 * flush and readFrom; readFrom feeds a member's reader, whose messages pass through a Sink that
 * checks the start record before handing later ones to the owner's handler. Queue, flush and
 * SetReading end in watch, which keeps the registered events in step with the member's state.
 * Failures met along the way are stored in failure_ and come back from Pump, so Queue returns
 * without reporting a failed send.
 */
#include "tools/crowd.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace loadtest {

namespace {

constexpr std::chrono::milliseconds ConnectTimeout{3000};
constexpr std::chrono::milliseconds PollSlice{20};
constexpr int SmallWindow = 4096;

}  // namespace

// Holds a member to its expected order: one start record first, then anything but the opponent
// leaving. Texts number connections from 1, while indices start at 0.
class Crowd::Sink final : public protocol::MessageSink {
public:
    Sink(Crowd& crowd, const std::size_t member) : crowd_(crowd), member_(member) {}

    bool OnCommand(protocol::NetworkMessage) override { return true; }

    void OnMessage(const protocol::NetworkMessage code, const protocol::Record* const record) override {
        Member& member = crowd_.members_[member_];
        if (!member.started) {
            if (code != protocol::MsgGameStart || record == nullptr) {
                crowd_.fail(fmt::format("connection {}: '{}' before its start record", member_ + 1, protocol::CommandText(code)));
                return;
            }
            // Set once per member, so started_ counts members rather than messages, which
            // AwaitStarts relies on. The start record itself is not passed to the handler.
            member.started = true;
            ++crowd_.started_;
            return;
        }
        // The crowd closes no member while it runs, so an opponent reported gone means the pairing
        // is broken and the run cannot go on.
        if (code == protocol::MsgOpponentLeft) {
            crowd_.fail(fmt::format("connection {}: the server reported its opponent gone", member_ + 1));
            return;
        }
        crowd_.onMessage_(member_, code, record);
    }

    void OnRecordError(const protocol::NetworkMessage code, const protocol::Error& error) override {
        crowd_.fail(fmt::format("connection {}: the record after '{}' failed to decode: {}", member_ + 1,
                                protocol::CommandText(code), error.Text));
    }

private:
    Crowd& crowd_;
    const std::size_t member_;
};

Crowd::Crowd(FileDescriptor epoll, MessageHandler onMessage) : epoll_(std::move(epoll)), onMessage_(std::move(onMessage)) {}

std::variant<Crowd, Error> Crowd::Connect(const Endpoint& server, const std::size_t count, MessageHandler onMessage,
                                          const std::size_t smallWindowsFrom) {
    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll.IsOpen()) return SystemError("epoll_create1");
    Crowd crowd(std::move(epoll), std::move(onMessage));
    for (std::size_t index = 0; index < count; ++index) {
        // With the default of SIZE_MAX no index reaches the limit, so no member asks for the small
        // window.
        auto connected = ConnectNonBlocking(server, ConnectTimeout, index >= smallWindowsFrom ? SmallWindow : 0);
        if (auto* const error = std::get_if<Error>(&connected)) {
            return Error{fmt::format("connection {}: {}", index + 1, error->Text)};
        }
        Member& member = crowd.members_.emplace_back();
        member.socket = std::move(std::get<FileDescriptor>(connected));
        // The event carries the index, not a pointer, so it stays valid when the finished crowd is
        // moved out to the caller.
        epoll_event event{EPOLLIN, {.u64 = index}};
        if (::epoll_ctl(crowd.epoll_.Get(), EPOLL_CTL_ADD, member.socket.Get(), &event) != 0) return SystemError("epoll_ctl");
        member.interest = EPOLLIN;
    }
    return crowd;
}

std::optional<Error> Crowd::AwaitStarts(const std::chrono::milliseconds timeout) {
    if (auto error = Pump(Clock::now() + timeout, [&] { return started_ == members_.size(); })) return error;
    // Pump also returns no error when the deadline passes, so the count is checked again here.
    // With 5 of 8 started, the text says 3 of 8 got none.
    if (started_ < members_.size()) {
        return Error{fmt::format("{} of {} connections got no start record within {} ms", members_.size() - started_,
                                 members_.size(), timeout.count())};
    }
    return std::nullopt;
}

// Tries to send at once; what the socket does not take goes out from Pump. Appending is fine
// during a partial send, since `sent` counts from the front.
void Crowd::Queue(const std::size_t member, const protocol::Bytes& bytes) {
    Member& m = members_[member];
    m.outgoing.insert(m.outgoing.end(), bytes.begin(), bytes.end());
    flush(member);
}

void Crowd::SetReading(const std::size_t member, const bool reading) {
    members_[member].reading = reading;
    watch(member);
}

bool Crowd::AllSent() const {
    for (const Member& member : members_) {
        if (member.sent < member.outgoing.size()) return false;
    }
    return true;
}

std::optional<Error> Crowd::Pump(const Clock::time_point deadline, const std::function<bool()>& done) {
    if (auto error = PumpEpoll(epoll_.Get(), deadline, PollSlice, done, [this] { return failure_.has_value(); },
                               [this](const epoll_event& event) {
                                   const auto member = static_cast<std::size_t>(event.data.u64);
                                   if (event.events & EPOLLOUT) flush(member);
                                   // epoll reports EPOLLHUP and EPOLLERR even when not asked for,
                                   // so a member registered for no events can still show that its
                                   // connection ended.
                                   if (event.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                                       if (members_[member].reading) {
                                           readFrom(member);
                                       } else {
                                           fail(fmt::format("connection {}: the server closed the connection",
                                                            member + 1));
                                       }
                                   }
                               })) {
        return error;
    }
    return failure_;
}

void Crowd::readFrom(const std::size_t member) {
    Member& m = members_[member];
    // One read per event is enough: the registration is level-triggered, so bytes beyond 16384
    // raise EPOLLIN again.
    std::array<std::uint8_t, 16384> buffer{};
    const ssize_t got = ::read(m.socket.Get(), buffer.data(), buffer.size());
    if (const auto failure = ReadFailure(got, "server")) {
        fail(fmt::format("connection {}: {}", member + 1, *failure));
        return;
    }
    if (got < 0) return;
    // Made afresh for each read because it refers to the crowd by address; one stored in a member
    // would dangle after the crowd is moved.
    Sink sink(*this, member);
    m.reader.Feed(std::span(buffer.data(), static_cast<std::size_t>(got)), sink);
}

void Crowd::flush(const std::size_t member) {
    Member& m = members_[member];
    while (m.sent < m.outgoing.size()) {
        const ssize_t sent = ::send(m.socket.Get(), m.outgoing.data() + m.sent, m.outgoing.size() - m.sent, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            fail(fmt::format("connection {}: send: {}", member + 1, std::strerror(errno)));
            return;
        }
        // If 10000 bytes are queued and the socket takes 6000, `sent` becomes 6000; a following
        // EAGAIN leaves the loop, watch asks for EPOLLOUT, and the next flush resumes at byte
        // 6000.
        m.sent += static_cast<std::size_t>(sent);
    }
    if (m.sent == m.outgoing.size()) {
        // A new buffer rather than clear(), so that a large burst does not keep its memory for the
        // member's lifetime.
        m.outgoing = protocol::Bytes();
        m.sent = 0;
    }
    watch(member);
}

// EPOLLIN while the member reads, EPOLLOUT while it has bytes waiting.
void Crowd::watch(const std::size_t member) {
    Member& m = members_[member];
    const std::uint32_t interest = (m.reading ? EPOLLIN : 0u) | (m.sent < m.outgoing.size() ? EPOLLOUT : 0u);
    // Skips the system call when nothing changed, which is the usual case after a flush that sent
    // everything.
    if (interest == m.interest) return;
    epoll_event event{interest, {.u64 = member}};
    ::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, m.socket.Get(), &event);
    m.interest = interest;
}

void Crowd::fail(std::string text) {
    // Keeps the first failure, since later ones may only follow from it.
    if (!failure_) failure_ = Error{std::move(text)};
}

}  // namespace loadtest
