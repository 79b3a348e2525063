#include "tools/bare_relay.hpp"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <vector>

namespace loadtest {

namespace {

// epoll data of the two descriptors that are not connections.
constexpr std::uint64_t ListenerKey = ~std::uint64_t{0};
constexpr std::uint64_t WakeKey = ~std::uint64_t{0} - 1;

constexpr std::size_t ReadChunk = 64 * 1024;

// The relaying itself, in the relay's process.
class RelayLoop {
public:
    RelayLoop(FileDescriptor listener, FileDescriptor epoll) : listener_(std::move(listener)), epoll_(std::move(epoll)) {}

    // Until the wake descriptor is written.
    void Run();

private:
    // One accepted connection, indexed by its descriptor.
    struct Peer {
        bool open = false;
        int partner = -1;            // -1 while waiting for one
        std::vector<std::uint8_t> pending;  // bytes read from the partner that this socket has not taken yet
        std::uint32_t interest = 0;  // the epoll events registered now
    };

    void acceptAll();
    void pair(int first, int second);
    void copyFrom(int fd);
    void flushTo(int fd);
    void updateInterest(int fd);
    void closeLater(int fd);
    void closeDeferred();

    FileDescriptor listener_;
    FileDescriptor epoll_;

    std::vector<Peer> peers_;
    int waiting_ = -1;           // the first connection of the next pair
    std::vector<int> toClose_;   // closed after the current batch of events, so no stale event meets a reused number
    std::vector<std::uint8_t> readBuffer_ = std::vector<std::uint8_t>(ReadChunk);
};

}  // namespace

std::variant<std::unique_ptr<BareRelay>, Error> BareRelay::Start() {
    FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.IsOpen()) return SystemError("relay socket");
    const Endpoint local = LocalEndpoint(0);
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&local.Address), local.Length) != 0) {
        return SystemError("relay bind");
    }
    if (::listen(listener.Get(), SOMAXCONN) != 0) return SystemError("relay listen");

    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return SystemError("relay getsockname");
    }

    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll.IsOpen()) return SystemError("relay epoll");
    FileDescriptor wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.IsOpen()) return SystemError("relay eventfd");

    epoll_event listenEvent{EPOLLIN, {.u64 = ListenerKey}};
    epoll_event wakeEvent{EPOLLIN, {.u64 = WakeKey}};
    if (::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, listener.Get(), &listenEvent) != 0 ||
        ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, wake.Get(), &wakeEvent) != 0) {
        return SystemError("relay epoll_ctl");
    }

    // The child relays until the wake descriptor is written, or until this
    // process dies without writing it.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return SystemError("relay fork");
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        RelayLoop(std::move(listener), std::move(epoll)).Run();
        ::_exit(0);
    }
    return std::unique_ptr<BareRelay>(new BareRelay(std::move(wake), ntohs(bound.sin_port), child));
}

BareRelay::BareRelay(FileDescriptor wake, const std::uint16_t port, const pid_t process)
    : wake_(std::move(wake)), port_(port), process_(process) {}

BareRelay::~BareRelay() {
    const std::uint64_t one = 1;
    if (::write(wake_.Get(), &one, sizeof one) != sizeof one) ::kill(process_, SIGKILL);
    while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void RelayLoop::Run() {
    std::array<epoll_event, 256> events{};
    for (;;) {
        const int count = ::epoll_wait(epoll_.Get(), events.data(), static_cast<int>(events.size()), -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == WakeKey) return;
            if (key == ListenerKey) {
                acceptAll();
                continue;
            }
            const int fd = static_cast<int>(key);
            if (!peers_[fd].open) continue;  // closed earlier in this batch
            const std::uint32_t happened = events[i].events;
            if (peers_[fd].partner < 0) {
                // A waiting connection is not read; it only reports hanging up.
                if (happened & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) closeLater(fd);
                continue;
            }
            if (happened & EPOLLOUT) flushTo(fd);
            if (peers_[fd].open && (happened & (EPOLLIN | EPOLLHUP | EPOLLERR))) copyFrom(fd);
        }
        closeDeferred();
    }
}

void RelayLoop::acceptAll() {
    for (;;) {
        const int fd = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or a failure the next readiness retries
        SetNoDelay(fd);
        if (static_cast<std::size_t>(fd) >= peers_.size()) peers_.resize(static_cast<std::size_t>(fd) + 1);
        peers_[fd] = Peer{};
        peers_[fd].open = true;

        // Registered without EPOLLIN: bytes sent before the partner arrives
        // stay in the kernel until there is somewhere to copy them.
        epoll_event event{EPOLLRDHUP, {.u64 = static_cast<std::uint64_t>(fd)}};
        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event);
        peers_[fd].interest = EPOLLRDHUP;

        if (waiting_ >= 0 && peers_[waiting_].open) {
            pair(waiting_, fd);
            waiting_ = -1;
        } else {
            waiting_ = fd;
        }
    }
}

void RelayLoop::pair(const int first, const int second) {
    peers_[first].partner = second;
    peers_[second].partner = first;
    updateInterest(first);
    updateInterest(second);
}

void RelayLoop::copyFrom(const int fd) {
    const int partner = peers_[fd].partner;
    const ssize_t got = ::read(fd, readBuffer_.data(), readBuffer_.size());
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
        closeLater(fd);
        return;
    }

    const auto size = static_cast<std::size_t>(got);
    ssize_t sent = ::send(partner, readBuffer_.data(), size, MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EINTR) {
            closeLater(fd);
            return;
        }
        sent = 0;
    }
    if (static_cast<std::size_t>(sent) < size) {
        // The partner is full: keep the rest for EPOLLOUT and stop reading
        // this side until it has gone.
        auto& pending = peers_[partner].pending;
        pending.insert(pending.end(), readBuffer_.begin() + sent, readBuffer_.begin() + static_cast<std::ptrdiff_t>(size));
        updateInterest(partner);
        updateInterest(fd);
    }
}

void RelayLoop::flushTo(const int fd) {
    auto& pending = peers_[fd].pending;
    if (pending.empty()) return;
    const ssize_t sent = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EINTR) closeLater(fd);
        return;
    }
    pending.erase(pending.begin(), pending.begin() + sent);
    if (pending.empty()) {
        updateInterest(fd);
        updateInterest(peers_[fd].partner);
    }
}

void RelayLoop::updateInterest(const int fd) {
    Peer& peer = peers_[fd];
    // A paired connection learns of its end by reading it; a waiting one is
    // not read, so it asks for the hang-up alone.
    std::uint32_t wanted = 0;
    if (peer.partner < 0) {
        wanted = EPOLLRDHUP;
    } else {
        if (peers_[peer.partner].pending.empty()) wanted |= EPOLLIN;
        if (!peer.pending.empty()) wanted |= EPOLLOUT;
    }
    if (wanted == peer.interest) return;
    epoll_event event{wanted, {.u64 = static_cast<std::uint64_t>(fd)}};
    ::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, fd, &event);
    peer.interest = wanted;
}

// A relay with one side gone has nothing left to do for the other: both close.
void RelayLoop::closeLater(const int fd) {
    const int partner = peers_[fd].partner;
    for (const int end : {fd, partner}) {
        if (end < 0 || !peers_[end].open) continue;
        peers_[end].open = false;
        toClose_.push_back(end);
    }
    if (waiting_ == fd) waiting_ = -1;
}

void RelayLoop::closeDeferred() {
    for (const int fd : toClose_) {
        ::close(fd);  // also leaves the epoll set
        peers_[fd] = Peer{};
    }
    toClose_.clear();
}

}  // namespace loadtest
