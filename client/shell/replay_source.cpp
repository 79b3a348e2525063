// The history keeps no recordings yet: the list offers the saved matches by
// their place, newest first, and loading any of them says there is none.

#include "client/shell/replay_source.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace client {
namespace {

std::string_view OutcomeWord(const MatchOutcome outcome) {
    switch (outcome) {
    case MatchOutcome::Won: return "won";
    case MatchOutcome::Lost: return "lost";
    case MatchOutcome::OpponentLeft: return "won, opponent left";
    }
    return "";
}

}  // namespace

std::string ListingLine(const ReplayListing& listing) {
    const std::string efficiency =
        listing.EfficiencyPercent ? fmt::format("{}%", *listing.EfficiencyPercent) : std::string("no trips");
    return fmt::format("{:%Y-%m-%d %H:%M}  {}  {}", std::chrono::floor<std::chrono::minutes>(listing.Time),
                       OutcomeWord(listing.Outcome), efficiency);
}

Loaded<std::vector<ReplayListing>> RecentReplays(const std::filesystem::path& history, const std::size_t count) {
    HistoryStore::Opening opening = HistoryStore::Open(history);
    if (!opening.Store) return {{}, opening.Error};
    const Loaded<std::vector<SavedMatch>> matches = opening.Store->Matches();
    if (matches.Error) return {{}, matches.Error};
    std::vector<ReplayListing> listed;
    for (std::size_t i = matches.Value.size(); i-- > 0 && listed.size() < count;) {
        const SavedMatch& match = matches.Value[i];
        std::optional<std::int64_t> efficiency;
        if (match.Trips > 0) efficiency = match.EfficiencyPercent();
        listed.push_back({std::to_string(i + 1), match.Time, match.Outcome, efficiency});
    }
    return {listed, std::nullopt};
}

Loaded<std::shared_ptr<const MatchRecording>> LoadReplay(const std::filesystem::path& history,
                                                         const std::string_view idOrFile) {
    return {nullptr, HistoryError(history, fmt::format("no recording of match {}", idOrFile))};
}

}  // namespace client
