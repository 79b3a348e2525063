#pragma once
// A viewer's side of watching a match between two others: the list of
// running matches the server sends, the pick, and the picked match played by
// a DrivenMatch from its players' start records and every command each sent,
// marked by sender, exactly as a replay plays a recording.
//
// A viewer who joins late receives the commands sent since the start in one
// burst. They are caught up at full speed: each command is handed to its
// player once that player has played the one before, with as many frames of
// ReplayFrameMs as that takes, all within one update, so every step, jump,
// death and respawn plays as it did and none is skipped. From the first
// update that finds nothing new, the match follows live: each command plays
// as the same command from an opponent plays on a player's screen.
//
// The viewer receives no keys, so each player's trips are runs of the
// motions it sent (client/core/watched_trips), and at the end they are set
// against par's motions, beside kills, deaths and the winner.
//
// A match that outgrew the server's catch-up log starts without its first
// commands: the viewer is told how many it missed, and says so once in the
// log and on the screen for the rest of the match; where the players stood
// then is unknown, so their trips begin at their first jump or respawn.
//
// Threads: the thread that owns the game; the link's thread only hands
// received messages over through an inbox.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/driven_match.hpp"
#include "client/core/match/thecode.hpp"
#include "client/core/watch/watched_trips.hpp"
#include "client/link/inbox.hpp"
#include "client/link/link.hpp"
#include "protocol/messages.hpp"

namespace client {

enum class WatchState {
    List,      // the running matches; nothing picked
    Joining,   // a pick sent; the match's start records not all here yet
    Watching,  // the match plays
    Ended,     // the match is over; its end shows until the viewer goes back
    Lost,      // the connection to the server ended
};

// A list longer than this is cut: a screen shows far fewer, and a hostile
// server must not grow the viewer's memory without end.
inline constexpr std::size_t MostListedMatches = 4096;
// Commands kept waiting for the match at most: more than the server's
// catch-up log can hold. Past it a hostile stream is dropped, not stored.
inline constexpr std::size_t MostPendingCommands = 262144;
// Catch-up frames run in one update at most: a burst longer than that
// carries on in the next update, so a frame never stalls the window.
inline constexpr std::size_t MostCatchUpFramesPerUpdate = 50000;
// A command waits at most this many frames for its player to play the one
// before it: a flash lasts well under a hundred.
inline constexpr std::size_t MostFramesPerCommand = 1000;

// The start of a match was not kept: "The start of this match was not kept:
// 1234 commands missed", on the screen and once in the log.
inline constexpr std::string_view MissedStartFormat = "The start of this match was not kept: {} commands missed";
// Logged when a match is picked again after the link dropped commands.
inline constexpr std::string_view FellBehindFormat =
    "Fell behind match {}: commands were dropped, so it plays again from its start";

class WatchSession {
public:
    // `code` is the page every match is played on.
    explicit WatchSession(std::shared_ptr<const TheCode> code);
    WatchSession(const WatchSession&) = delete;
    WatchSession& operator=(const WatchSession&) = delete;

    // The link that picks go out on; none drops them.
    void SetLink(LinkPtr link_) { link = std::move(link_); }
    const LinkPtr& Link() const { return link; }

    // What the link received, in its order: each message of the watch
    // stream, or the end of the link's stream.
    void Receive(const ReceivedCommand& received);
    void Receive(protocol::NetworkMessage code, const protocol::Record* record);

    // Asks to watch match `matchId` from the list.
    void Pick(std::int64_t matchId);
    // The link dropped some of what it received (the game fell that far
    // behind): a match being joined or watched is picked again, and plays
    // again from its start, said once in the log; a list refreshes itself.
    void FellBehind();
    // Leaves the match being watched, or its end, for the list.
    void BackToList();
    // The camera follows player `index` (0: the match's first player).
    void Follow(std::uint8_t index);

    // A frame of `deltaTime` ms: a burst caught up, or the match live.
    void Update(float deltaTime);

    WatchState State() const { return state; }
    // The last whole list the server sent.
    const std::vector<protocol::MessageListedMatch>& Matches() const { return matches; }
    // Why the last pick, or the viewer, was refused; empty when nothing was.
    const std::string& Refusal() const { return refusal; }
    // The match being watched, or the last one until the viewer goes back
    // to the list; none before the first.
    const DrivenMatch* Match() const { return match.get(); }
    // How the match stood when the viewer joined it.
    const protocol::MessageWatchStart& Joined() const { return joined; }
    // How the server says the match ended, once it has.
    const std::optional<protocol::MessageMatchEnd>& End() const { return end; }
    // The commands sent since the start are still being played at full
    // speed.
    bool CatchingUp() const { return catchingUp; }
    // Commands received and not yet handed to the match.
    std::size_t Pending() const { return pending.size(); }
    // The line that says the match's start was not kept, or empty when it was.
    const std::string& MissedStart() const { return missedStart; }
    // Each player's trips so far, and once the match has ended, the same
    // against par (the first player's, then the second's).
    const WatchedTrips* Trips() const { return trips.get(); }
    const std::optional<std::array<MatchReport, 2>>& TripReports() const { return tripReports; }

private:
    struct Command {
        std::uint8_t Sender = 0;
        protocol::NetworkMessage Code = 0;
        std::optional<protocol::Record> Record{};
    };

    // Marks the server's end of the match among the pending commands, so
    // that it plays after the last of them.
    static constexpr std::uint8_t EndMarker = 2;

    bool answeredLastPick();
    void startMatch();
    void clearMatch();
    void play(const Command& command);
    bool waitTurn(std::uint8_t sender);
    bool runFrame();
    void advance(float deltaTime);
    void scoreTrips();

    std::shared_ptr<const TheCode> code;
    LinkPtr link;
    WatchState state = WatchState::List;
    std::vector<protocol::MessageListedMatch> matches;
    std::vector<protocol::MessageListedMatch> listing;  // the list being received
    std::string refusal;
    std::int64_t picked = 0;
    // Picks the server has not answered yet (with W or X): only the answer
    // to the last one counts.
    std::size_t answersDue = 0;
    protocol::MessageWatchStart joined;
    std::vector<protocol::MessageGameStart> starts;  // the first player's, then the second's
    std::unique_ptr<DrivenMatch> match;
    std::unique_ptr<WatchedTrips> trips;
    std::optional<std::array<MatchReport, 2>> tripReports;
    std::string missedStart;
    std::optional<protocol::MessageMatchEnd> end;
    std::optional<std::uint8_t> nextSender;  // the marker of the message to come
    std::vector<Command> pending;
    bool catchingUp = false;
    std::uint8_t followed = 0;
    std::size_t framesLeft = 0;  // catch-up frames this update may still run
};

}  // namespace client
