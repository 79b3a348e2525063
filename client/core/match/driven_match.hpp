#pragma once
// A match whose both players are driven by commands alone: those of a
// recording played back, or those a viewer receives of a match between two
// others. Each command names the player that sent it; it moves, kills or
// hurts as the same command from an opponent does in a live match, through
// the same OpponentCopy, one for each player, so a step, a jump, a death and
// a respawn look here as the opponent's do on a live screen. Nothing is sent
// anywhere. What each command does is the ledger's to say (rules/); the
// driven match shows it.
//
// Player 0 is the one the start record calls "My" (in a recording, the
// player who recorded it), player 1 the other. The view reads it as it reads
// a Match: both players, the camera, the code.
//
// Threads: the thread that owns the game.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/core/match/match.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/core/match/opponent_copy.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"
#include "client/core/match/thecode.hpp"
#include "protocol/messages.hpp"
#include "rules/match_ledger.hpp"

namespace client {

class DrivenMatch {
public:
    // Both players at their start positions, the camera on player 0.
    DrivenMatch(const protocol::MessageGameStart& start, std::shared_ptr<const TheCode> code);
    DrivenMatch(const DrivenMatch&) = delete;
    DrivenMatch& operator=(const DrivenMatch&) = delete;

    // Player `sender` (0 or 1; anything else is ignored) sent `code` with
    // `record` or none. Its steps, jumps, deaths and respawns play on its
    // player in their order. Its kill report is its own death and a kill of
    // the other player; its damage lowers the other player's health while
    // that one lives; its MsgGameEnd makes it the winner, and so does its
    // opponent's tenth kill report; MsgOpponentLeft from it says it left,
    // and the other player wins.
    // Once the match is over only moves and respawns still play, as a live
    // client's player lands and comes back after its end screen shows.
    void Receive(std::uint8_t sender, protocol::NetworkMessage code, const protocol::Record* record);

    // A frame of `deltaTime` ms: both players advance, the camera follows
    // the chosen player, and the flash squares are placed in the view.
    void Update(float deltaTime);

    // The camera follows player `index` (0 or 1) from the next update.
    void Follow(std::uint8_t index);

    const protocol::MessageGameStart& StartMessage() const { return startMessage; }
    const Player& PlayerAt(std::uint8_t index) const { return *players[index & 1U]; }
    std::uint8_t Followed() const { return followed; }
    const Camera& View() const { return camera; }
    const TheCode& Code() const { return *theCode; }
    const std::shared_ptr<const TheCode>& CodeMap() const { return theCode; }
    std::uint64_t Kills(std::uint8_t index) const { return ledger.Kills(index); }
    std::uint64_t Deaths(std::uint8_t index) const { return ledger.Deaths(index); }
    bool Over() const { return ledger.Over(); }
    // The winner once it is over.
    std::optional<std::uint8_t> Winner() const;
    // The score and where each player stands once its moves have played.
    const rules::MatchLedger& Ledger() const { return ledger; }
    // How it ended for player `index`, once it is over: won, lost, won
    // because the other player left, or lost by leaving (Quit).
    std::optional<MatchOutcome> Outcome(std::uint8_t index) const;
    // Frame time since the start, and when the match ended.
    double ElapsedMs() const { return elapsedMs; }
    double OverAtMs() const { return overAtMs; }
    // Commands waiting for player `index`'s flash to end before they play.
    std::size_t Waiting(std::uint8_t index) const { return copies[index & 1U]->Waiting(); }

private:
    protocol::MessageGameStart startMessage;
    std::shared_ptr<const TheCode> theCode;
    // Neither is the local player of a live match: each dies and comes back
    // only as its commands say.
    std::array<std::unique_ptr<Player>, 2> players;
    std::array<std::unique_ptr<OpponentCopy>, 2> copies;
    rules::MatchLedger ledger;
    std::uint8_t followed = 0;
    Camera camera;
    double elapsedMs = 0;
    double overAtMs = 0;
};

}  // namespace client
