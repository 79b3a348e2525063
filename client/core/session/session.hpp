#pragma once
// The game's flow as the rules see it: which screen the game is on, the link
// to the server, the match played over it, and a practice round played
// alone. The window's shell and the bot each drive one: keys and received
// commands in, one Update a frame.
//
// Threads: the thread that owns the game.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "client/core/drill/drill.hpp"
#include "client/core/match/key_press.hpp"
#include "client/core/match/leave_keys.hpp"
#include "client/core/match/match.hpp"
#include "client/core/replay/match_recording.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/replay/playback.hpp"
#include "client/core/match/random.hpp"
#include "client/core/match/thecode.hpp"
#include "client/core/match/word_list.hpp"
#include "client/link/inbox.hpp"
#include "client/link/link.hpp"
#include "protocol/messages.hpp"

namespace client {

enum GameState : std::int64_t {
    GameStateMainMenu = 0,
    GameStateConnecting = 1,
    GameStateWaiting = 2,
    GameStatePlaying = 3,
    GameStateDrill = 4,
    GameStateReplays = 5,   // the list of recorded matches
    GameStatePlayback = 6,  // a recording played back
};

inline constexpr std::string_view StartGameLine = "Event: Start game";
inline constexpr std::string_view ConnectionLostLine = "Event: Connection to the server lost";

class Session {
public:
    // `code` is the code map of every match, or none to read data/map.txt
    // when the first match starts; `words` feed every match's attack, drawn
    // by a generator that `seed` seeds.
    explicit Session(std::shared_ptr<const TheCode> code = nullptr,
                     std::shared_ptr<WordList> words = std::make_shared<WordList>(), std::uint64_t seed = 0);

    GameState State() const { return state; }
    const LinkPtr& Link() const { return client; }
    // The match being played, or the last one, left as it was, until a new
    // link or a new start replaces it; none before the first.
    const Match* CurrentMatch() const { return match.get(); }
    Match* CurrentMatch() { return match.get(); }
    // Grows by one with every match started, so a viewer can tell a new
    // match from the one before.
    std::uint64_t MatchesStarted() const { return matchesStarted; }
    // The recording of the match being played, or of the last one, as far as
    // it was played: what it sent and received while the game played it, and
    // once it has ended, its trips. None before the first match.
    std::shared_ptr<const MatchRecording> CurrentRecording() const { return recording; }
    // The practice round being played, or none; and, as for matches, a
    // number that grows with every round started.
    const Drill* CurrentDrill() const { return drill.get(); }
    std::uint64_t DrillsStarted() const { return drillsStarted; }
    // The recording being played back, or none; and a number that grows
    // with every playback started.
    const Playback* CurrentPlayback() const { return playback.get(); }
    std::uint64_t PlaybacksStarted() const { return playbacksStarted; }
    // How far the player is in leaving a match or a round: the first
    // Escape's wait, the command line.
    const LeaveKeys& Leaving() const { return leaving; }
    // The code map of the matches, read when first needed, and the
    // fewest-keys search over it, kept from match to match since it learns
    // the page as it goes.
    const std::shared_ptr<const TheCode>& CodeMap();
    Par& CodePar();
    // The link ended while waiting for a match or during one: the screen
    // says so until Escape leads back to the menu.
    bool ConnectionLost() const { return connectionLost; }
    // The dial gave up on a server that did not answer: the screen says so
    // until Escape leads back to the menu.
    bool Unreachable() const { return unreachable; }

    // Called with the report and the recording of each match that ends with
    // a winner or that the player leaves, and with the report of each
    // practice round played to its end.
    std::function<void(const MatchReport&, std::shared_ptr<const MatchRecording>)> OnMatchEnd;
    std::function<void(const RoundReport&)> OnRoundEnd;

    // A dial begins; it succeeded with `link`: waiting for the server to
    // start a match.
    void Connecting();
    void Connected(LinkPtr link);
    void ServerUnreachable();
    // Back to the title menu: the link is closed, so the server tells the
    // opponent at once, and dropped; the match is over for this client (one
    // left before its end is kept as left), and a practice round is dropped.
    void leaveToMenu();
    // A practice round of twenty targets, their focus planned from each
    // motion's use in the player's history; `seed` draws the plan and the
    // targets.
    // Plays `recording` back on the matches' code map; Escape then leads to
    // `back` (the Replays list or the menu).
    void StartPlayback(std::shared_ptr<const MatchRecording> played, CoachStops stops, GameState back);
    // The list of recorded matches, whose keys the shell reads.
    void ShowReplays();
    void StartDrill(const std::array<MotionUse, MotionCount>& history, std::uint32_t seed);

    // A key of any screen but the title menu. One Escape leaves waiting, an
    // end screen or a finished round; a match in normal mode and a round in
    // play are left by the leaving keys (Escape twice, `:q` Enter), and take
    // the rest.
    void handleKeyDown(const KeyPress& key);
    void handleKeyUp(const KeyPress& key);
    // The text a key typed, after its key down: the command line's, or the
    // running match's or round's.
    void handleTextInput(std::string_view text);
    // Handles, in order, what the current link has received since the last
    // call; what other links delivered is dropped.
    void TakeReceived(Inbox& inbox);
    // A command received on the current link, with its record or none.
    void handleUserEvent(protocol::NetworkMessage code, const protocol::Record* record);
    // The current link's stream has ended.
    void handleLinkEnd();
    // The rules' part of a frame of `deltaTime` ms.
    void Update(float deltaTime);

private:
    // Playing, but the end screen shows or the server is gone.
    bool matchOver() const;
    void handlePlayingKeyDown(const KeyPress& key);
    void handleDrillKeyDown(const KeyPress& key);
    void startMatch(const protocol::MessageGameStart& start);
    void dropMatch();

    GameState state = GameStateMainMenu;
    LinkPtr client;
    std::shared_ptr<const TheCode> theCode;
    std::unique_ptr<Par> par;
    std::shared_ptr<WordList> words;
    RandomSource random;
    std::unique_ptr<Match> match;
    std::shared_ptr<MatchRecording> recording;  // the match's
    // The code text stays shown from a match left early to the next one.
    bool showTheCode = false;
    bool connectionLost = false;
    bool unreachable = false;
    std::uint64_t matchesStarted = 0;
    std::unique_ptr<Drill> drill;
    std::uint64_t drillsStarted = 0;
    std::unique_ptr<Playback> playback;
    std::uint64_t playbacksStarted = 0;
    GameState afterPlayback = GameStateMainMenu;
    LeaveKeys leaving;
    std::vector<ReceivedCommand> received;  // one call's commands, storage kept
};

}  // namespace client
