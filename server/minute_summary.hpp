#pragma once
// At the info log level, one line a minute that says how busy the server is:
// connections and matches now, matches started and commands relayed in the
// last minute.
//
// Threads: runs on the io_context given.

#include <chrono>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "common/counters.hpp"

namespace server {

class MinuteSummary {
public:
    // `period` is a minute but in tests.
    explicit MinuteSummary(asio::io_context& context, std::chrono::milliseconds period = std::chrono::minutes(1));

private:
    void waitAMinute();
    void write();

    asio::steady_timer timer;
    const std::chrono::milliseconds period;
    common::CounterTotals last = common::SumCounters();
};

}  // namespace server
