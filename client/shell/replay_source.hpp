#pragma once
// Where recordings come from: the matches of the history that the Replays
// list offers, and a recording by its match id (as `client -report` lists
// it) or from a file a player exported. The one seam between the window's
// playback and the history's keeping of recordings.
//
// Threads: the client's main thread; each call opens the history on its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/replay/match_recording.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/history/history_store.hpp"

namespace client {

// The Replays list shows this many of the latest matches with a recording.
inline constexpr std::size_t ListedReplays = 20;

// A match of the Replays list.
struct ReplayListing {
    std::string Id;  // what LoadReplay takes
    std::chrono::sys_seconds Time{};
    MatchOutcome Outcome = MatchOutcome::Lost;
    std::optional<std::int64_t> EfficiencyPercent;  // none without a trip
};

// "2026-12-17 22:40  won  84%", as the list shows a match.
std::string ListingLine(const ReplayListing& listing);

// The latest `count` matches of the history at `history` that have a
// recording, newest first: a match saved before recordings were kept has
// nothing to play.
Loaded<std::vector<ReplayListing>> RecentReplays(const std::filesystem::path& history, std::size_t count);

// The recording of the match `idOrFile` names in the history at `history`
// (a whole number: a match's id), or of the replay file at that path, read
// against the page of `pageHash` (TheCode::Hash); or the one line that says
// why there is none: no such match or file, not a replay, another version,
// another code page, or corrupt.
Loaded<std::shared_ptr<const MatchRecording>> LoadReplay(const std::filesystem::path& history,
                                                         std::string_view idOrFile, std::uint64_t pageHash);

}  // namespace client
