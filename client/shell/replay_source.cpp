/*
 * Fetches a recording's bytes from the history or from a file and decodes both through the same
 * reader, so the two sources meet the same checks. Failures travel up as the Error of a Loaded
 * value. A history's existence is tested before it is opened: without one, the list comes back
 * empty, while a request for a single match gets an error.
 */
#include "client/shell/replay_source.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <system_error>

#include "client/core/match/data_files.hpp"
#include "client/core/replay/replay_file.hpp"
#include "client/core/match/thecode.hpp"

namespace client {
namespace {

// A replay file of the largest recording is some 200 KiB; a file many times
// that is no replay, and is not read into memory.
constexpr std::uintmax_t LargestReplayFile = 16 * 1024 * 1024;

// A match's id as -report lists it: a positive whole number, nothing else.
std::optional<std::int64_t> MatchId(const std::string_view text) {
    std::int64_t id = 0;
    // Text with anything after the digits, such as "12.rep", parses as 12 but leaves end short of
    // the text, so it is no id and LoadReplay takes it as a path.
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (failed != std::errc{} || end != text.data() + text.size() || id <= 0) return std::nullopt;
    return id;
}

Loaded<protocol::Bytes> FromHistory(const std::filesystem::path& history, const std::int64_t id) {
    std::error_code ignored;
    // The error_code overload does not throw; a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(history, ignored)) return {{}, HistoryError(history, "no such file")};
    HistoryStore::Opening opening = HistoryStore::Open(history);
    if (!opening.Store) return {{}, opening.Error};
    // Two layers: Error means the lookup itself failed, an empty Value that it found no replay for
    // this id.
    Loaded<std::optional<protocol::Bytes>> replay = opening.Store->Replay(id);
    if (replay.Error) return {{}, replay.Error};
    if (!replay.Value) return {{}, HistoryError(history, fmt::format("no replay of match {}", id))};
    return {std::move(*replay.Value), std::nullopt};
}

Loaded<protocol::Bytes> FromFile(const std::filesystem::path& file) {
    const auto fail = [&file](const std::string_view why) {
        return Loaded<protocol::Bytes>{{}, protocol::Error{fmt::format("{}: {}", file.string(), why)}};
    };
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return fail(error.message());
    // Tested before the buffer is allocated, since the size of the file decides the size of the
    // buffer.
    if (size > LargestReplayFile) return fail(NotAReplayText);
    std::ifstream in(file, std::ios::binary);
    protocol::Bytes bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers both a file that did not open and one that gave fewer bytes than its size
    // promised, as either sets the stream's fail state.
    if (!in) return fail("cannot be read");
    return {std::move(bytes), std::nullopt};
}

}  // namespace

std::string ListingLine(const ReplayListing& listing) {
    const std::string efficiency =
        listing.EfficiencyPercent ? fmt::format("{}%", *listing.EfficiencyPercent) : std::string("no trips");
    return fmt::format("{:%Y-%m-%d %H:%M}  {}  {}", std::chrono::floor<std::chrono::minutes>(listing.Time),
                       WordsOf(listing.Outcome).Listed, efficiency);
}

// A history not made yet holds no match; the list does not make it.
Loaded<std::vector<ReplayListing>> RecentReplays(const std::filesystem::path& history, const std::size_t count) {
    std::error_code ignored;
    if (!std::filesystem::exists(history, ignored)) return {};
    HistoryStore::Opening opening = HistoryStore::Open(history);
    if (!opening.Store) return {{}, opening.Error};
    const Loaded<std::vector<SavedMatch>> matches = opening.Store->Matches();
    if (matches.Error) return {{}, matches.Error};
    std::vector<ReplayListing> listed;
    // Walks from the back to list the newest first. Matches without a replay do not use up count:
    // with count 2 and matches 5, 6 and 7, where 6 has no replay, the list is 7, 5.
    for (auto match = matches.Value.rbegin(); match != matches.Value.rend() && listed.size() < count; ++match) {
        if (!match->HasReplay) continue;
        std::optional<std::int64_t> efficiency;
        // Left empty without a trip, which ListingLine shows as "no trips" rather than a
        // percentage.
        if (match->Trips > 0) efficiency = match->EfficiencyPercent();
        listed.push_back({std::to_string(match->Id), match->Time, match->Outcome, efficiency});
    }
    return {listed, std::nullopt};
}

// Either way the bytes are a replay file's, read against the page this game
// plays on.
Loaded<std::shared_ptr<const MatchRecording>> LoadReplay(const std::filesystem::path& history,
                                                         const std::string_view idOrFile,
                                                         const std::uint64_t pageHash) {
    // A bare positive number is always taken as an id, so a file named 42 has to be given as ./42.
    const std::optional<std::int64_t> id = MatchId(idOrFile);
    const Loaded<protocol::Bytes> bytes =
        id ? FromHistory(history, *id) : FromFile(std::filesystem::path(std::string(idOrFile)));
    if (bytes.Error) return {nullptr, bytes.Error};
    ReplayRead read = ReadReplay(bytes.Value, pageHash);
    // The reader gets only bytes, so the name the player gave is put in front of its message here.
    if (read.Error) return {nullptr, protocol::Error{fmt::format("{}: {}", idOrFile, read.Error->Text)}};
    return {std::make_shared<const MatchRecording>(std::move(*read.Recording)), std::nullopt};
}

}  // namespace client
