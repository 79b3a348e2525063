#pragma once
// One match as this client plays it: both players, the camera, the code map,
// the mode and the code overlay, the end of the match, the editor keys' state
// and the typing attack. A frame's rules are Update; what a key does is
// handleKeyDown (match_keys.cpp); what the opponent did is handleUserEvent
// (match_events.cpp). Everything the match sends leaves through its link.
// Nothing here calls SDL: the window, the bot and the tests drive this same
// code, and whatever only looks (the view, the bot's tactics) reads it const.
//
// Threads: the thread that owns the game (the client's main thread, a bot's
// loop thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "client/core/match/key_press.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/core/match/normal_mode.hpp"
#include "client/core/match/opponent_copy.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"
#include "client/core/match/random.hpp"
#include "client/core/match/thecode.hpp"
#include "client/core/teaching/trip_recorder.hpp"
#include "client/core/match/typing_attack.hpp"
#include "client/core/match/word_list.hpp"
#include "client/link/link.hpp"
#include "protocol/messages.hpp"
#include "rules/match_ledger.hpp"

namespace client {

enum GameMode : std::uint8_t {
    GameModeNormal = 0,
    GameModeInsert = 1,
};

using rules::KillLimit;

// Log lines of the match.
inline constexpr std::string_view TargetedLine = "targeted other player";
inline constexpr std::string_view NoTargetLine = "no target";
inline constexpr std::string_view GameEndLine = "Event: Game end";
// "send respawn: %v\n"
inline constexpr std::string_view SendRespawnFormat = "send respawn: {}\n";

class Match {
public:
    // The match of `start`: both players at their start positions, the camera
    // on the local player, the code text shown or not as `showTheCode` says.
    // `par` searches `code`; it and `random`, which draws the words and their
    // damage, outlive the match.
    Match(const protocol::MessageGameStart& start, std::shared_ptr<const TheCode> code, Par& par,
          std::shared_ptr<WordList> words, RandomSource& random, LinkPtr client, bool showTheCode = false);
    // The players' callbacks and the target point into the match.
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    // The rules' part of a frame of `deltaTime` ms: both players advance, the
    // camera follows the local player, and the flash squares are placed in
    // the view, where the next update reads their size.
    void Update(float deltaTime);

    // A key pressed while the match runs, that is before its end screen.
    // Leaving the match is the session's to do (client/core/leave_keys).
    void handleKeyDown(const KeyPress& key);
    void handleKeyUp(const KeyPress& key);
    // The text a key typed, handed over after its key down: normal mode reads
    // the finds and a few motions from it (normal_mode.hpp says which).
    void handleTextInput(std::string_view text);

    // A command the server relayed, with its record or none.
    void handleUserEvent(protocol::NetworkMessage code, const protocol::Record* record);

    // The local player leaves before the end: its report is completed as
    // lost by leaving and handed to OnMatchEnd like any other, but not
    // logged, for leaving logs nothing. The
    // match itself stays as it was left, and what arrives still acts on it;
    // only its report is not made again. Nothing once the match is over.
    void Leave();

    // Aims the typing attack at `target`; without one, back to normal mode.
    void setTarget(Target* target);

    // Called once, when the match ends with a winner or the player leaves
    // it, with its final report, which the match has logged.
    std::function<void(const MatchReport&)> OnMatchEnd;

    // What the view, the bot's tactics and the tests read.
    const protocol::MessageGameStart& StartMessage() const { return startMessage; }
    const Player& LocalPlayer() const { return localPlayer; }
    const Player& OtherPlayer() const { return otherPlayer; }
    const Camera& View() const { return camera; }
    const TheCode& Code() const { return *theCode; }
    GameMode Mode() const { return mode; }
    bool ShowTheCode() const { return showTheCode; }
    bool ShowEndScreen() const { return showEndScreen; }
    bool LocalPlayerWon() const { return localPlayerWon; }
    const NormalMode& Keys() const { return keys; }
    const TypingAttack& Attack() const { return attack; }
    const LinkPtr& Link() const { return client; }
    // The trips so far and, once the match is over, every figure of it.
    const MatchReport& Report() const { return trips.Report(); }
    // Where and when each trip of the report began and ended.
    const std::vector<TripPlace>& TripPlaces() const { return trips.Places(); }
    // The opponent, alive and inside the view: what `n` can target.
    bool OpponentInView() const;
    bool OpponentTargeted() const { return attack.CurrentTarget() == &otherPlayer; }
    // The opponent's commands that wait for its copy to play them.
    std::size_t OpponentWaiting() const { return opponent.Waiting(); }

private:
    // The tests' scene-setting (tests/support/scene.hpp) reaches the players.
    friend struct Scene;

    // The players' places in the ledger.
    static constexpr std::size_t LocalIndex = 0;
    static constexpr std::size_t OpponentIndex = 1;

    void run(const NormalCommand& command, std::string_view typed = {});
    // Each says whether its teleport started.
    bool step(const NormalCommand& command);
    bool motionTo(const NormalCommand& command);
    void handleLocalPlayerDie();
    void reportRespawn();
    void kill(bool won);
    void showEnd(MatchOutcome outcome);
    void finishReport(MatchOutcome outcome, bool logged);

    LinkPtr client;
    protocol::MessageGameStart startMessage;
    std::shared_ptr<const TheCode> theCode;
    Player localPlayer;
    Player otherPlayer;
    OpponentCopy opponent{otherPlayer};  // what the opponent's commands do to its copy
    // What the opponent's commands and the local player's deaths and
    // respawns do to the score: the local player is its player 0.
    rules::MatchLedger ledger;
    Camera camera;
    GameMode mode = GameModeNormal;
    bool showTheCode = false;
    bool showEndScreen = false;
    bool localPlayerWon = false;
    bool reported = false;  // the report is complete and handed over
    NormalMode keys;
    bool keyDownInNormalMode = true;  // the last key down was read in normal mode
    TypingAttack attack;
    TripRecorder trips;
    std::int64_t deaths = 0;
    double insertSeconds = 0;
    double seconds = 0;
};

}  // namespace client
