/*
 * Connects viewers to a watch port, either as steady load on running matches or as one viewer who
 * stops reading while its match is flooded. For the load, the calling thread connects the viewers,
 * picks their matches from the first viewer's list and waits until each has started; only then
 * does a background thread take over the sockets and drain them, so the two never read at the same
 * time. The stall measurement runs wholly on the calling thread, with a pair of players of its
 * own. Both need whole lists and start messages, which one sink gathers from the decoded stream.
 */
#include "tools/watchers.hpp"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <chrono>
#include <optional>
#include <random>
#include <span>

#include <fmt/format.h>

#include "protocol/encoding.hpp"
#include "protocol/message_reader.hpp"
#include "protocol/messages.hpp"
#include "tools/crowd.hpp"
#include "tools/server_process.hpp"

namespace loadtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ConnectTimeout{3000};
// Lists come every second; a few of them are time enough.
constexpr std::chrono::milliseconds ListTimeout{5000};

// What a viewer's stream has brought so far.
class ViewerSink final : public protocol::MessageSink {
public:
    bool OnCommand(protocol::NetworkMessage) override { return true; }
    void OnMessage(const protocol::NetworkMessage code, const protocol::Record* record) override {
        switch (code) {
        case protocol::MsgListedMatch:
            if (collecting && record != nullptr) listing.push_back(std::get<protocol::MessageListedMatch>(*record).MatchId);
            break;
        // A list counts only once its end has come. Until then its ids stay in `listing`, so a
        // reader of `lastList` never sees half a list.
        case protocol::MsgListEnd:
            if (collecting) {
                lastList = std::move(listing);
                // A moved-from vector has no promised contents, so it is emptied before the next
                // list.
                listing.clear();
                ++lists;
            }
            break;
        // This flag and the next stay set once raised, so the waiting loops can test them after
        // each read.
        case protocol::MsgWatchStart: started = true; break;
        case protocol::MsgWatchRefused: refused = true; break;
        default: break;
        }
    }
    void OnRecordError(protocol::NetworkMessage, const protocol::Error& error) override { failure = error.Text; }

    bool collecting = true;  // only the first viewer reads its lists
    std::vector<std::int64_t> listing;
    std::vector<std::int64_t> lastList;
    int lists = 0;
    bool started = false;
    bool refused = false;
    std::string failure;
};

// Reads what has arrived, waiting up to `wait` for the first of it; false
// once the stream has ended or failed.
bool ReadSome(const int fd, protocol::MessageReader& reader, ViewerSink& sink, const std::chrono::milliseconds wait,
              std::uint64_t* const bytes = nullptr) {
    pollfd p{fd, POLLIN, 0};
    // Silence is not the end of the stream: a timeout returns true, and the caller checks its own
    // deadline.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    std::array<std::uint8_t, 16384> buffer{};
    // Reads until the socket is empty, which needs a non-blocking one; on a blocking socket the
    // last recv would hang.
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            if (bytes != nullptr) *bytes += static_cast<std::uint64_t>(got);
            reader.Feed(std::span(buffer.data(), static_cast<std::size_t>(got)), sink);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Reached at an orderly close (0) and at an error other than an empty socket. What came
        // before it has already gone to the sink.
        return false;
    }
}

// Sends the command byte and its record in one call. A partial send counts as a failure, since the
// rest is not sent later.
bool SendPick(const int fd, const std::int64_t matchId) {
    protocol::RecordEncoder encoder;
    protocol::Bytes bytes{protocol::MsgPick};
    (void)encoder.Encode(protocol::MessagePick{matchId}, bytes);
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The ids of the running matches, from a fresh list that holds at least
// `least` of them.
std::variant<std::vector<std::int64_t>, Error> ListAtLeast(const int fd, protocol::MessageReader& reader, ViewerSink& sink,
                                                          const std::size_t least) {
    const auto deadline = Clock::now() + ListTimeout;
    while (Clock::now() < deadline) {
        // Waits in short slices so that the deadline is looked at even when nothing arrives.
        if (!ReadSome(fd, reader, sink, std::chrono::milliseconds(100))) return Error{"the watch port closed a viewer"};
        // A list that is too short is passed over, as more matches may have started by the next
        // one.
        if (sink.lists > 0 && sink.lastList.size() >= least) return sink.lastList;
    }
    return Error{fmt::format("no list of {} running matches came within {} s", least, ListTimeout.count() / 1000)};
}

}  // namespace

std::variant<std::unique_ptr<Watchers>, Error> Watchers::Start(const WatchersPlan& plan) {
    // Owned from the start, so an early return closes the viewers connected so far. The object
    // also stays at one address, which the reader thread relies on.
    auto watchers = std::unique_ptr<Watchers>(new Watchers());
    // There must be at least one viewer, because the first one fetches the list for all of them.
    const int count = plan.OnOneMatch + plan.OneEachOn;
    std::deque<protocol::MessageReader> readers;  // readers cannot move
    std::vector<ViewerSink> sinks(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto connected = ConnectNonBlocking(plan.Watch, ConnectTimeout);
        if (auto* const error = std::get_if<Error>(&connected)) return *error;
        watchers->viewers_.push_back(std::move(std::get<FileDescriptor>(connected)));
        readers.emplace_back(protocol::Side::Viewer);
        sinks[static_cast<std::size_t>(i)].collecting = i == 0;
    }
    // One match for the crowd and one more for each viewer that gets a match to itself.
    auto listed = ListAtLeast(watchers->viewers_[0].Get(), readers[0], sinks[0], static_cast<std::size_t>(plan.OneEachOn) + 1);
    if (auto* const error = std::get_if<Error>(&listed)) return *error;
    auto ids = std::get<std::vector<std::int64_t>>(std::move(listed));
    // Lowest id first, so the crowd's match is the one with the smallest id.
    std::sort(ids.begin(), ids.end());
    // The first match gets the crowd; the others are spread over the list.
    for (int i = 0; i < count; ++i) {
        // Index 0 is the crowd's; the others step evenly through the rest. With 7 ids and
        // OneEachOn 3 they get 1, 3 and 5. The list holds at least OneEachOn + 1 ids, so no two of
        // them share a match and the index stays in range. With OneEachOn 0 each viewer takes the
        // first branch, and nothing is divided by zero.
        const std::size_t match = i < plan.OnOneMatch ? 0 : 1 + static_cast<std::size_t>(i - plan.OnOneMatch) * (ids.size() - 1) / static_cast<std::size_t>(plan.OneEachOn);
        if (!SendPick(watchers->viewers_[static_cast<std::size_t>(i)].Get(), ids[match])) return SystemError("send a pick");
    }
    // One deadline covers all the viewers together. While one is waited for, what the others are
    // sent stays in their sockets.
    const auto deadline = Clock::now() + ListTimeout;
    for (std::size_t i = 0; i < watchers->viewers_.size(); ++i) {
        while (!sinks[i].started) {
            if (sinks[i].refused) return Error{fmt::format("viewer {} was refused", i + 1)};
            if (!sinks[i].failure.empty()) return Error{fmt::format("viewer {}: {}", i + 1, sinks[i].failure)};
            if (Clock::now() > deadline) return Error{fmt::format("viewer {} never got its match", i + 1)};
            if (!ReadSome(watchers->viewers_[i].Get(), readers[i], sinks[i], std::chrono::milliseconds(10))) {
                return Error{fmt::format("the watch port closed viewer {}", i + 1)};
            }
        }
    }

    watchers->epoll_ = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
    if (!watchers->epoll_.IsOpen()) return SystemError("epoll_create1");
    for (std::size_t i = 0; i < watchers->viewers_.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        // The index, not the descriptor, is what readAll uses to find the viewer again.
        event.data.u64 = i;
        if (::epoll_ctl(watchers->epoll_.Get(), EPOLL_CTL_ADD, watchers->viewers_[i].Get(), &event) != 0) {
            return SystemError("epoll_ctl");
        }
    }
    // Started last, when the viewers and the epoll set are complete; the thread uses both without
    // a lock. Bytes that arrived in the meantime are reported by its first wait, as the set is
    // level-triggered.
    watchers->reader_ = std::thread([w = watchers.get()] { w->readAll(); });
    return watchers;
}

Watchers::~Watchers() {
    // The thread must end before the members go, since it uses the sockets and the epoll set. It
    // sees the flag within about 50 ms even when nothing arrives.
    stop_ = true;
    // Not joinable when Start failed before it launched the thread.
    if (reader_.joinable()) reader_.join();
}

// Everything the viewers are sent is read and dropped: what the server does
// for them is the load, not what they make of it.
void Watchers::readAll() {
    std::array<epoll_event, 256> events{};
    std::array<std::uint8_t, 16384> buffer{};
    // Relaxed is enough: the flag guards no other data, and the join orders the rest.
    while (!stop_.load(std::memory_order_relaxed)) {
        const int ready = ::epoll_wait(epoll_.Get(), events.data(), static_cast<int>(events.size()), 50);
        // A failed wait gives -1, which skips the loop and goes back to the stop flag.
        for (int i = 0; i < ready; ++i) {
            const int fd = viewers_[events[static_cast<std::size_t>(i)].data.u64].Get();
            for (;;) {
                const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    // A viewer whose stream has ended leaves the set; otherwise it would be
                    // reported as ready at each wait and the thread would spin. Its descriptor
                    // stays open until the Watchers object goes.
                    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
                    }
                    break;
                }
                bytesRead_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
            }
        }
    }
}

std::variant<StallFigures, Error> MeasureStall(const StallPlan& plan) {
    StallFigures figures;
    // Declared before the crowd, whose callback refers to it, so that it outlives the crowd.
    std::uint64_t partnerGot = 0;
    // Member 0 sends the flood; member 1 is the partner, whose received teleports are counted.
    auto connected = Crowd::Connect(plan.Server, 2, [&](std::size_t member, protocol::NetworkMessage code, const protocol::Record*) {
        if (member == 1 && code == protocol::MsgTeleport) ++partnerGot;
    });
    if (auto* const error = std::get_if<Error>(&connected)) return *error;
    Crowd pair = std::move(std::get<Crowd>(connected));
    if (auto error = pair.AwaitStarts(std::chrono::seconds(10))) return *error;

    // The newest match is the pair's. The viewer's window stays small, so
    // what it does not read waits in the server.
    auto sleeperConnected = ConnectNonBlocking(plan.Watch, ConnectTimeout, 4096);
    if (auto* const error = std::get_if<Error>(&sleeperConnected)) return *error;
    const FileDescriptor sleeper = std::move(std::get<FileDescriptor>(sleeperConnected));
    protocol::MessageReader reader(protocol::Side::Viewer);
    ViewerSink sink;
    auto listed = ListAtLeast(sleeper.Get(), reader, sink, 1);
    if (auto* const error = std::get_if<Error>(&listed)) return *error;
    const auto& ids = std::get<std::vector<std::int64_t>>(listed);
    if (!SendPick(sleeper.Get(), *std::max_element(ids.begin(), ids.end()))) return SystemError("send a pick");
    sink.collecting = false;
    // Counts from after the pick, so the list the viewer chose from is not included.
    std::uint64_t sleeperRead = 0;
    while (!sink.started) {
        if (sink.refused) return Error{"the stalled viewer was refused"};
        if (!ReadSome(sleeper.Get(), reader, sink, std::chrono::milliseconds(100), &sleeperRead)) {
            return Error{"the watch port closed the stalled viewer before the flood"};
        }
    }

    // Taken with the players and the viewer already in place, so that the growth seen later comes
    // from the flood and not from connecting.
    const auto rssBefore = ReadRssKiB(plan.ServerPid);
    if (!rssBefore) return Error{"cannot read the server's memory from /proc"};
    figures.RssBeforeKiB = figures.RssPeakKiB = *rssBefore;
    // A fixed seed, so that each run sends the same coordinates.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(1, 1280);
    protocol::RecordEncoder encoder;
    constexpr int Batch = 1000;
    // Sends whole batches only: a plan for 2,500 teleports sends 3,000, and the wait for the
    // partner below ends at 2,500 or more.
    for (int sent = 0; sent < plan.Teleports; sent += Batch) {
        protocol::Bytes bytes;
        for (int i = 0; i < Batch; ++i) {
            bytes.push_back(protocol::MsgTeleport);
            (void)encoder.Encode(protocol::MessagePlayerTeleport{coordinate(random), coordinate(random)}, bytes);
        }
        // Each teleport reaches the viewer as F, t and its value message.
        figures.SentToViewerBytes += bytes.size() + Batch;
        pair.Queue(0, bytes);
        // Each batch is gone before the next is built, so the tool holds no more than one, and the
        // memory is sampled once per batch.
        if (auto error = pair.Pump(Clock::now() + std::chrono::seconds(10), [&] { return pair.AllSent(); })) return *error;
        if (const auto rss = ReadRssKiB(plan.ServerPid)) figures.RssPeakKiB = std::max(figures.RssPeakKiB, *rss);
    }
    const auto expected = static_cast<std::uint64_t>(plan.Teleports);
    // The viewer is still not reading here, so reaching the count shows that the partner's stream
    // went on regardless.
    if (auto error = pair.Pump(Clock::now() + std::chrono::seconds(20), [&] { return partnerGot >= expected; })) {
        return *error;
    }
    figures.PartnerGot = partnerGot;
    // Read before the viewer takes anything in, so it includes whatever the server still holds for
    // it. A failed reading is reported as 0.
    const auto rssAfter = ReadRssKiB(plan.ServerPid);
    figures.RssAfterKiB = rssAfter.value_or(0);

    // Now the viewer reads: what the server kept for it, then the end.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (!ReadSome(sleeper.Get(), reader, sink, std::chrono::milliseconds(100), &sleeperRead)) {
            // Set when the stream ends or fails within the ten seconds. A viewer that is still
            // connected then leaves it unset.
            figures.CutOff = true;
            break;
        }
    }
    figures.ViewerReadBytes = sleeperRead;
    return figures;
}

}  // namespace loadtest
