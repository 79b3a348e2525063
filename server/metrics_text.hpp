#pragma once
// The server's metrics in the Prometheus text exposition format: the summed
// counters of every thread and the gauges read at the moment of a scrape.

#include <cstddef>
#include <string>

#include "common/counters.hpp"

namespace server {

// What is read from the server's own state at a scrape rather than counted.
struct Gauges {
    std::size_t PlayersWaiting = 0;
    std::size_t Viewers = 0;  // connected to the watch port
};

std::string MetricsText(const common::CounterTotals& totals, const Gauges& gauges);

}  // namespace server
