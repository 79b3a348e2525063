/*
 * Logs a line of activity each period from a timer that is armed again after every line,
 * subtracting the previous line's totals from the running ones.
 */
#include "server/minute_summary.hpp"

#include <chrono>
#include <numeric>

#include "common/log.hpp"

namespace server {

using common::Count;

MinuteSummary::MinuteSummary(asio::io_context& context, const std::chrono::milliseconds period_)
    : timer(context), period(period_) {
    waitAMinute();
}

void MinuteSummary::waitAMinute() {
    timer.expires_after(period);
    // A cancelled wait, as when the timer is destroyed, comes with an error and must return before
    // touching `this`.
    timer.async_wait([this](const asio::error_code& error) {
        if (error) return;
        write();
        waitAMinute();
    });
}

void MinuteSummary::write() {
    const common::CounterTotals now = common::SumCounters();
    const auto relayed = [](const common::CounterTotals& totals) {
        return std::accumulate(totals.Relayed.begin(), totals.Relayed.end(), std::uint64_t{0});
    };
    // With 120 matches started at the last line and 125 now, this prints 5.
    logging::Printf("Last minute: {} connections open, {} matches running, {} matches started, {} commands relayed",
                    now.OpenConnections(), now.RunningMatches(),
                    now[Count::MatchesStarted] - last[Count::MatchesStarted], relayed(now) - relayed(last));
    last = now;
}

}  // namespace server
