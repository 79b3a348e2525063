/*
 * Computes a match's trip totals and words them for the log and the end screen. SummaryLines draws
 * on the report's sums and on Costliest, which copies trips in the order CostliestOrder ranks
 * them. That ranking works on indices, so other callers can map it back to their own lists.
 */
#include "client/core/teaching/match_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace client {

std::int64_t MatchReport::TripKeys() const {
    std::int64_t keys = 0;
    for (const Trip& trip : Trips) keys += trip.KeyCount;
    return keys;
}

std::int64_t MatchReport::TripPar() const {
    std::int64_t par = 0;
    for (const Trip& trip : Trips) par += trip.Par;
    return par;
}

std::int64_t MatchReport::TripsAtPar() const {
    // A trip that took fewer keys than par counts here too.
    return std::count_if(Trips.begin(), Trips.end(), [](const Trip& trip) { return trip.Cost() <= 0; });
}

std::int64_t MatchReport::EfficiencyPercent() const {
    // Dividing sums lets long trips weigh more: 4 par over 8 keys and 2 over 2 give 60%, not the
    // 75% average. The `client::` is needed because the member's own name hides the free function.
    return client::EfficiencyPercent(TripPar(), TripKeys());
}

std::string Counted(const std::int64_t count, const std::string_view thing) {
    return fmt::format("{} {}{}", count, thing, count == 1 ? "" : "s");
}

std::string TripLine(const Trip& trip) {
    return fmt::format("trip: keys {} ({}), par {} ({})", trip.Keys, trip.KeyCount, trip.ParKeys, trip.Par);
}

std::string TripAgainstPar(const Trip& trip) {
    return fmt::format("you: {} ({}) \u00b7 par: {} ({})", trip.Keys, trip.KeyCount, trip.ParKeys, trip.Par);
}

std::vector<std::string> SummaryLines(const MatchReport& report) {
    std::vector<std::string> lines;
    if (report.Trips.empty()) {
        lines.emplace_back(NoTripsText);
    } else {
        lines.push_back(fmt::format("Motion efficiency {}%, {} of {} trips at par", report.EfficiencyPercent(),
                                    report.TripsAtPar(), report.Trips.size()));
    }
    bool over = false;
    for (const Trip& trip : report.Costliest()) {
        // The trips come costliest first, so the first one without a cost ends the list, and if
        // that is the very first, every trip is at par.
        if (trip.Cost() <= 0) break;
        lines.push_back("Costly trip: " + TripAgainstPar(trip));
        over = true;
    }
    if (!over && !report.Trips.empty()) lines.emplace_back("Every trip at par");
    lines.push_back(fmt::format("Typing {} wpm, accuracy {}%, {}, {} damage", std::lround(report.WordsPerMinute()),
                                report.AccuracyPercent(), Counted(report.WordsCompleted, "word"),
                                report.DamageDealt));
    lines.push_back(fmt::format("{}, {}, match length {}", Counted(report.Kills, "kill"),
                                Counted(report.Deaths, "death"), Clock(report.Seconds)));
    return lines;
}

std::vector<std::size_t> CostliestOrder(const std::vector<Trip>& trips, const std::size_t count) {
    std::vector<std::size_t> order(trips.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stability keeps equal costs in played order: costs 4, 0, 4 with a count of 2 give indices 0
    // and 2.
    std::stable_sort(order.begin(), order.end(),
                     [&trips](const std::size_t a, const std::size_t b) { return trips[a].Cost() > trips[b].Cost(); });
    // With fewer trips than `count`, all of them are returned.
    if (order.size() > count) order.resize(count);
    return order;
}

std::vector<Trip> MatchReport::Costliest(const std::size_t count) const {
    std::vector<Trip> costliest;
    for (const std::size_t i : CostliestOrder(Trips, count)) costliest.push_back(Trips[i]);
    return costliest;
}

}  // namespace client
