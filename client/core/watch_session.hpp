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
// The viewer receives no keys, so a trip's keys and par cannot be counted:
// the end shows kills, deaths and the winner.
//
// Threads: the thread that owns the game; the link's thread only hands
// received messages over through an inbox.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/driven_match.hpp"
#include "client/core/thecode.hpp"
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

private:
    struct Command {
        std::uint8_t Sender = 0;
        protocol::NetworkMessage Code = 0;
        std::optional<protocol::Record> Record{};
    };

    // Marks the server's end of the match among the pending commands, so
    // that it plays after the last of them.
    static constexpr std::uint8_t EndMarker = 2;

    void startMatch();
    void clearMatch();
    void play(const Command& command);
    bool waitTurn(std::uint8_t sender);
    bool runFrame();

    std::shared_ptr<const TheCode> code;
    LinkPtr link;
    WatchState state = WatchState::List;
    std::vector<protocol::MessageListedMatch> matches;
    std::vector<protocol::MessageListedMatch> listing;  // the list being received
    std::string refusal;
    protocol::MessageWatchStart joined;
    std::vector<protocol::MessageGameStart> starts;  // the first player's, then the second's
    std::unique_ptr<DrivenMatch> match;
    std::optional<protocol::MessageMatchEnd> end;
    std::optional<std::uint8_t> nextSender;  // the marker of the message to come
    std::vector<Command> pending;
    bool catchingUp = false;
    std::uint8_t followed = 0;
    std::size_t framesLeft = 0;  // catch-up frames this update may still run
};

}  // namespace client
