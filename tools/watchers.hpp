#pragma once
// Viewers for the load tool on the server's watch port: many that read all
// they are sent, spread over the running matches as a plan says, and one
// that stops reading while a pair floods its match.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "tools/loopback_socket.hpp"

namespace loadtest {

struct WatchersPlan {
    Endpoint Watch;
    int OnOneMatch = 100;  // viewers on the first listed match
    int OneEachOn = 100;   // further matches with one viewer each
};

// Viewers that have joined their matches, reading everything on a thread of
// their own until they go.
class Watchers {
public:
    // Returns once every viewer has been sent its match's start.
    static std::variant<std::unique_ptr<Watchers>, Error> Start(const WatchersPlan& plan);
    ~Watchers();
    Watchers(const Watchers&) = delete;
    Watchers& operator=(const Watchers&) = delete;

    // Bytes the viewers have read so far.
    std::uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

private:
    Watchers() = default;
    void readAll();

    std::vector<FileDescriptor> viewers_;
    FileDescriptor epoll_;
    std::atomic<bool> stop_ = false;
    std::atomic<std::uint64_t> bytesRead_ = 0;
    std::thread reader_;
};

struct StallPlan {
    Endpoint Server;
    Endpoint Watch;
    pid_t ServerPid = 0;
    int Teleports = 400'000;  // sent by the flooding player, some 25 bytes each to the viewer
};

struct StallFigures {
    std::uint64_t SentToViewerBytes = 0;  // what the viewer would have been sent, about
    std::uint64_t ViewerReadBytes = 0;    // what it got before its connection ended
    bool CutOff = false;                  // its connection ended
    std::uint64_t PartnerGot = 0;         // teleports the flooder's partner received
    long RssBeforeKiB = 0;
    long RssPeakKiB = 0;                  // sampled while the flood ran
    long RssAfterKiB = 0;
};

// A pair floods its match with teleports while a viewer of it reads nothing;
// afterwards the viewer reads what it was sent, up to the end of its
// connection.
std::variant<StallFigures, Error> MeasureStall(const StallPlan& plan);

}  // namespace loadtest
