#pragma once
// How a player leaves a match or a practice round from normal mode, as an
// editor's user leaves the editor: Escape twice within two seconds, or the
// command line `:q` and Enter. Escape is pressed by reflex to make sure of
// normal mode or to drop a stray count, so a single one never ends play:
// with something pending it only cancels that (normal mode's part), and with
// nothing pending the first one asks for the second.
//
// Threads: the thread that owns the game.

#include <string>
#include <string_view>

#include "client/core/match/key_press.hpp"

namespace client {

inline constexpr float LeaveAgainMs = 2000;  // how long the first Escape waits for the second
inline constexpr std::string_view EscapeAgainText = "Escape again to leave";
inline constexpr std::string_view QuitCommand = ":q";

class LeaveKeys {
public:
    enum class Verdict {
        Pass,   // not the leaving keys' to handle: normal mode reads it
        Taken,  // handled here, nothing else acts on it
        Leave,  // the player leaves
    };

    // A key down in normal mode; `pending` says whether normal mode waits
    // for a later key (a count, a first g, a find), which Escape cancels.
    Verdict KeyDown(const KeyPress& key, bool pending);
    // The text a key typed in normal mode: ":" opens the command line when
    // nothing is pending, and while it is open every text is its own. Says
    // whether the text was taken.
    bool Text(std::string_view text, bool pending);
    // Frame time passing: the first Escape's wait runs out.
    void Update(float deltaTime);
    // Back to nothing asked and no command line, as a new match or round starts.
    void Reset();

    // The first Escape waits for the second: "Escape again to leave" shows.
    bool AskingAgain() const { return sinceEscape >= 0; }
    // The command line typed so far (":q"); empty while none is open.
    const std::string& CommandLine() const { return commandLine; }

private:
    Verdict commandKey(const KeyPress& key);

    float sinceEscape = -1;  // ms since the first Escape; negative: none waits
    std::string commandLine;
};

}  // namespace client
