#pragma once
// What a match leaves to be played again: the start record as this client
// received it, every command it sent and received with its record and the
// milliseconds since the start, and the local player's trips with what the
// coach shows of each. The live match records into it as it is played
// (Session); a DrivenMatch plays it back (replay_driver).
//
// A recording is bounded: a hostile opponent's flood must not grow it
// without limit. Past the bound it keeps nothing more, says so in one log
// line, and the match goes on.
//
// Threads: the thread that owns the game records; a finished recording is a
// plain value that may be handed to another thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/pixels.hpp"
#include "protocol/messages.hpp"

namespace client {

// Who sent a recorded command: the player whose client recorded the match,
// or its opponent. MsgOpponentLeft, which the server sends, is recorded as
// the command of the player who left: the opponent when it arrives, the
// local player when it leaves the match.
inline constexpr std::uint8_t LocalSender = 0;
inline constexpr std::uint8_t OpponentSender = 1;

// A fast player moves about every 1.3 s and types a word about every two
// seconds, so a 10-minute match of two fast players holds some 2,000
// commands; each takes under 8 bytes in a recording file on average (a
// teleport, the largest, about 16). 8,192 commands leave four times that
// room and keep even a flood of the largest records near 200 KiB in a file
// and under a megabyte in memory.
inline constexpr std::size_t MostRecordedCommands = 8192;
// A trip takes at least one key and a second of standing still; a match of
// more trips than this is no match a person plays.
inline constexpr std::size_t MostRecordedTrips = 2048;
// The keys of one trip, and par's: longer key texts are cut here, so that a
// recording file's every length has a bound its reader can check.
inline constexpr std::size_t MostTripKeyBytes = 256;
// A recording ends at three hours: playback runs a recording from its start
// for every jump, so its length bounds what a jump costs, whoever made the
// file. A match is ten kills; no two players take that long.
inline constexpr std::uint32_t MostRecordedMs = 3 * 60 * 60 * 1000;

inline constexpr std::string_view RecordingFullLine =
    "the match has more commands, or lasts longer, than a recording keeps: the recording stops here, the match goes on";

struct RecordedCommand {
    std::uint32_t AtMs = 0;  // since the start
    std::uint8_t Sender = LocalSender;
    protocol::NetworkMessage Code = 0;
    std::optional<protocol::Record> Record;
    bool operator==(const RecordedCommand&) const = default;
};

// One trip of the local player, as the coach shows it: when and where it
// began and ended (the map positions of the cells the player stood on), its
// keys against par's.
struct RecordedTrip {
    std::uint32_t StartMs = 0;
    std::uint32_t EndMs = 0;
    Position Start;
    Position End;
    std::string Keys;  // as the report shows them: "jjjjjlll"
    std::int64_t KeyCount = 0;
    std::string ParKeys;  // "12G$"
    std::int64_t Par = 0;
    bool operator==(const RecordedTrip&) const = default;
};

class MatchRecording {
public:
    MatchRecording() = default;
    explicit MatchRecording(protocol::MessageGameStart startRecord) : start(std::move(startRecord)) {}

    // Frame time of the match passing: the clock of every command recorded
    // after it. A time that is not a finite positive number adds nothing.
    void Advance(float deltaTime);
    // A command the local player sent, or one it received, now.
    void Sent(protocol::NetworkMessage code, const protocol::Record* record) { Add(LocalSender, code, record); }
    void Received(protocol::NetworkMessage code, const protocol::Record* record) { Add(OpponentSender, code, record); }
    // A command at the present time; past either bound, nothing, and the
    // first refusal is logged.
    void Add(std::uint8_t sender, protocol::NetworkMessage code, const protocol::Record* record);
    // A command as read back: its time may not be before the last one's.
    // Says whether it was kept.
    bool Append(RecordedCommand command);
    // A trip of the local player; its key texts are cut to MostTripKeyBytes.
    // Says whether it was kept.
    bool AddTrip(RecordedTrip trip);
    // Where the recording ends, at least at its last command.
    void SetEndMs(std::uint32_t ms);

    const protocol::MessageGameStart& Start() const { return start; }
    const std::vector<RecordedCommand>& Commands() const { return commands; }
    const std::vector<RecordedTrip>& Trips() const { return trips; }
    // The clock of the match when recording stopped, or its last command's
    // time, whichever is later.
    std::uint32_t EndMs() const { return endMs; }
    std::uint32_t NowMs() const;
    bool Full() const { return full; }

    bool operator==(const MatchRecording& other) const {
        return start == other.start && commands == other.commands && trips == other.trips && endMs == other.endMs;
    }

private:
    protocol::MessageGameStart start;
    std::vector<RecordedCommand> commands;
    std::vector<RecordedTrip> trips;
    double nowMs = 0;
    std::uint32_t endMs = 0;
    bool full = false;
};

}  // namespace client
