#include "tools/idle_probe.hpp"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tools/server_process.hpp"

namespace loadtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ConnectTimeout{3000};
constexpr std::chrono::milliseconds AcceptTimeout{20000};
constexpr std::chrono::milliseconds AcceptPoll{50};
// After the last accept the server still forms the last matches and sends
// their start records; give that a moment before reading its memory.
constexpr std::chrono::milliseconds Settle{500};

}  // namespace

std::variant<IdleFigures, Error> MeasureIdle(const IdlePlan& plan) {
    const auto before = ReadRssKiB(plan.ServerPid);
    if (!before) return Error{fmt::format("cannot read VmRSS of process {}", plan.ServerPid)};
    const auto descriptorsBefore = CountDescriptors(plan.ServerPid);

    std::vector<FileDescriptor> connections;
    connections.reserve(static_cast<std::size_t>(plan.Connections));
    for (int i = 0; i < plan.Connections; ++i) {
        auto connected = ConnectNonBlocking(plan.Server, ConnectTimeout);
        if (auto* const error = std::get_if<Error>(&connected)) {
            return Error{fmt::format("connection {}: {}", i + 1, error->Text)};
        }
        connections.push_back(std::move(std::get<FileDescriptor>(connected)));
    }

    // A completed connect only means the kernel queued it; the server holds
    // it once it has accepted it, which shows as one more descriptor.
    if (descriptorsBefore) {
        const long wanted = *descriptorsBefore + plan.Connections;
        const auto deadline = Clock::now() + AcceptTimeout;
        long held = *descriptorsBefore;
        while (true) {
            const auto now = CountDescriptors(plan.ServerPid);
            if (!now) return Error{fmt::format("process {} is gone", plan.ServerPid)};
            held = *now;
            if (held >= wanted || Clock::now() >= deadline) break;
            std::this_thread::sleep_for(AcceptPoll);
        }
        if (held < wanted) {
            return Error{fmt::format("the server accepted {} of {} connections within {} s", held - *descriptorsBefore,
                                     plan.Connections,
                                     std::chrono::duration_cast<std::chrono::seconds>(AcceptTimeout).count())};
        }
    }
    std::this_thread::sleep_for(Settle);

    const auto after = ReadRssKiB(plan.ServerPid);
    if (!after) return Error{fmt::format("cannot read VmRSS of process {}", plan.ServerPid)};

    IdleFigures figures;
    figures.Connections = plan.Connections;
    figures.RssBeforeKiB = *before;
    figures.RssAfterKiB = *after;
    figures.BytesPerConnection = static_cast<double>(*after - *before) * 1024.0 / plan.Connections;
    return figures;
}

}  // namespace loadtest
