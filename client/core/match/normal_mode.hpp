#pragma once
// The editor's keys of normal mode: which step or motion a key names, and
// where it leads from where the player stands. It holds what earlier keys
// left pending (a count typed in digits, a first g, a find waiting for its
// character) and the last find, which ; and , repeat; the match carries the
// move out (client/core/match/match_keys.cpp). The fewest-keys search reads the
// same code, so every motion here is known to it.
//
// Key downs and text. A key press reaches the game twice: as its key down
// and, for a key that types a character, as that text. The motions whose
// keys are characters that sit on different keys from one keyboard layout to
// the next (f F t T and the character a find looks for, ; , { }) are read
// from the text alone, so `f(` and `}` work on every layout; every other key
// is read from its key down alone. While a find waits for its character,
// every key down but Escape does nothing (the key down of Shift+9 before the
// text "(" is no count digit). Escape cancels whatever is pending: the find,
// the count and a first g.
//
// Threads: the thread that owns the game.

#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/key_press.hpp"
#include "client/core/match/motion.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"
#include "client/core/match/thecode.hpp"
#include "protocol/messages.hpp"

namespace client {

// What a key of normal mode asks for.
struct NormalCommand {
    enum Kind {
        None,     // not a step or motion key, or a motion that finds nothing
        Pending,  // a digit of a count, a first g, a find's own key
        Step,     // one cell, announced with its own command
        Motion,   // a jump, announced with the place it is bound for
    };
    Kind What = None;
    client::Motion Which = client::Motion::None;  // Step and Motion: which one
    Position To{};                           // Step and Motion
    protocol::NetworkMessage Command = 0;    // Step: MsgMoveLeft and its kin
    bool PlayerDirection::*Latch = nullptr;  // Step: the latch of its key
};

// Where the motions to the page's edges land (0 and $, gg and G): the
// centres of the outermost cells, where a sprite stands whole on the map.
inline constexpr float FirstColumnX = rules::FirstCentre;
inline constexpr float LastColumnX = rules::LastCentre;
inline constexpr float FirstRowY = rules::FirstCentre;
inline constexpr float LastRowY = rules::LastCentre;

// A step: one cell left, down, up or right, by its letter or its arrow key,
// announced with a command of its own; its latch keeps a held key to one step.
struct StepKey {
    client::Motion Which = client::Motion::None;
    SDL_Keycode Letter = SDLK_UNKNOWN;  // h j k l
    SDL_Keycode Arrow = SDLK_UNKNOWN;
    float Dx = 0;  // map pixels
    float Dy = 0;
    protocol::NetworkMessage Command = 0;
    bool PlayerDirection::*Latch = nullptr;
};

// The step that `key` names by its letter or its arrow, whatever the
// modifiers; none for every other key.
const StepKey* StepKeyOf(const KeyPress& key);
// The step that `which` is (Left, Down, Up or Right); none for a motion
// that is no step.
const StepKey* StepKeyOf(client::Motion which);

// What a motion takes besides its own keys.
enum class MotionArgument {
    None,
    Count,      // a line number typed before it, which it needs: NG
    Character,  // the character typed after it that it looks for: f F t T
    LastFind,   // nothing typed, but it repeats the last find: ; ,
};

// A motion typed its shortest way.
struct MotionKeys {
    client::Motion Which = client::Motion::None;
    std::vector<Keystroke> Keys;
    MotionArgument Argument = MotionArgument::None;
    bool Counted = false;  // a count typed before it takes it that many times: 3fa, 2}
};

// Every motion of normal mode, each once: the fewest-keys search tries these
// and reads where each leads from Type, so a motion added here is known to it.
const std::vector<MotionKeys>& NormalModeMotions();

// The keystroke that types `c` on a US keyboard: Shift+9 for "(", Shift+g
// for "G".
Keystroke Typed(char c);

// What a key types in a trip as the player sees it: "j", "G", "$", "5";
// the arrow keys as the steps they are. A keystroke shows its text.
std::string KeyText(const KeyPress& key);
// Text as a trip shows it: a space as <Space>, so that it can be seen.
std::string TypedText(std::string_view text);
std::string KeyText(const Keystroke& key);

// Starts the teleport that a step or a motion asks for: a step only while no
// teleport runs and its key has been let go since its last step (a held key
// steps once). Says whether the teleport started.
bool StartMove(Player& player, const NormalCommand& command);
// The latch of a step key, for its release; none for any other key.
bool PlayerDirection::*StepLatch(const KeyPress& key);
// A key let go: a step key may step again. The match and the drill both.
void ReleaseStep(Player& player, const KeyPress& key);

class NormalMode {
public:
    // Reads one key down pressed while the player stands at `at` and the
    // view is `view`. A motion clears the pending count and g.
    NormalCommand Read(const KeyPress& key, const Position& at, const Camera& view, const TheCode& code);
    // Reads the text a key typed: the finds, their character, ; , { and }.
    NormalCommand ReadText(std::string_view text, const Position& at, const TheCode& code);
    // A whole keystroke as the game receives it: its key down, then its text.
    NormalCommand Type(const Keystroke& key, const Position& at, const Camera& view, const TheCode& code);

    // The motions read from key downs: counts, g, 0, $, G, H, M, L, w, b, e.
    NormalCommand handleNavigationCommands(const KeyPress& key, const Position& at, const Camera& view,
                                           const TheCode& code);

    // The count typed so far, whether a first g waits for its second, and
    // whether a find waits for its character.
    const std::string& Count() const { return nKeyPressed; }
    bool PendingG() const { return gKeyPressed; }
    bool FindPending() const { return pendingFind != client::Motion::None; }
    // Whether anything waits for a later key: a count, a first g or a find.
    bool Pending() const { return FindPending() || gKeyPressed || !nKeyPressed.empty(); }

private:
    void cancelPending();
    NormalCommand motion(client::Motion which, Position to);
    NormalCommand nothingFound();
    NormalCommand appendDigit(char digit);
    NormalCommand startFind(client::Motion which);
    // Runs the find `search` for `c` as the motion `which` (itself, ; or ,).
    NormalCommand find(client::Motion which, client::Motion search, char c, const Position& at, const TheCode& code);
    NormalCommand paragraph(client::Motion which, int direction, const Position& at, const TheCode& code);

    bool gKeyPressed = false;
    std::string nKeyPressed;
    client::Motion pendingFind = client::Motion::None;
    client::Motion lastFind = client::Motion::None;
    char lastFindCharacter = 0;
};

}  // namespace client
