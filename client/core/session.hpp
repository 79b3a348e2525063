#pragma once
// The game's flow as the rules see it: which screen the game is on, the link
// to the server, and the match played over it. The window's shell and the
// bot each drive one: keys and received commands in, one Update a frame.
//
// Threads: the thread that owns the game.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "client/core/key_press.hpp"
#include "client/core/match.hpp"
#include "client/core/par.hpp"
#include "client/core/random.hpp"
#include "client/core/thecode.hpp"
#include "client/core/word_list.hpp"
#include "client/link/inbox.hpp"
#include "client/link/link.hpp"
#include "protocol/messages.hpp"

namespace client {

enum GameState : std::int64_t {
    GameStateMainMenu = 0,
    GameStateConnecting = 1,
    GameStateWaiting = 2,
    GameStatePlaying = 3,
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
    // The code map of the matches, read when first needed, and the
    // fewest-keys search over it, kept from match to match since it learns
    // the page as it goes.
    const std::shared_ptr<const TheCode>& CodeMap();
    Par& CodePar();
    // The link ended while waiting for a match or during one: the screen
    // says so until Escape leads back to the menu.
    bool ConnectionLost() const { return connectionLost; }

    // Called with the report of each match that ends with a winner.
    std::function<void(const MatchReport&)> OnMatchEnd;

    // A dial begins; it succeeded with `link`: waiting for the server to
    // start a match.
    void Connecting();
    void Connected(LinkPtr link);
    // Back to the title menu: the link is closed, so the server tells the
    // opponent at once, and dropped; the match is over for this client.
    void leaveToMenu();

    // A key of any screen but the title menu: Escape leaves waiting, an end
    // screen, or a match in normal mode; the match takes the rest.
    void handleKeyDown(const KeyPress& key);
    void handleKeyUp(const KeyPress& key);
    // The text a key typed, after its key down: the running match's.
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
    void startMatch(const protocol::MessageGameStart& start);
    void dropMatch();

    GameState state = GameStateMainMenu;
    LinkPtr client;
    std::shared_ptr<const TheCode> theCode;
    std::unique_ptr<Par> par;
    std::shared_ptr<WordList> words;
    RandomSource random;
    std::unique_ptr<Match> match;
    // The code text stays shown from a match left early to the next one.
    bool showTheCode = false;
    bool connectionLost = false;
    std::uint64_t matchesStarted = 0;
    std::vector<ReceivedCommand> received;  // one call's commands, storage kept
};

}  // namespace client
