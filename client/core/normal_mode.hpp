#pragma once
// The editor's keys of normal mode: which step or motion a key names, and
// where it leads from where the player stands. It holds what earlier keys
// left pending (a count typed in digits, a first g) and nothing else; the
// match carries the move out (client/core/match_keys.cpp). The fewest-keys
// search reads the same code, so every motion here is known to it.
//
// Threads: the thread that owns the game.

#include <string>
#include <vector>

#include "client/core/key_press.hpp"
#include "client/core/motion.hpp"
#include "client/core/pixels.hpp"
#include "client/core/player.hpp"
#include "client/core/thecode.hpp"
#include "protocol/messages.hpp"

namespace client {

// What a key of normal mode asks for.
struct NormalCommand {
    enum Kind {
        None,     // not a step or motion key
        Pending,  // a digit of a count, or a first g
        Step,     // one cell, announced with its own command
        Motion,   // a jump, announced with the place it is bound for
    };
    Kind What = None;
    client::Motion Which = client::Motion::None;  // Step and Motion: which one
    Position To;                             // Step and Motion
    protocol::NetworkMessage Command = 0;    // Step: MsgMoveLeft and its kin
    bool PlayerDirection::*Latch = nullptr;  // Step: the latch of its key
};

// What a motion takes besides its own keys.
enum class MotionArgument {
    None,
    Count,  // a line number typed before it
};

// A motion typed its shortest way.
struct MotionKeys {
    client::Motion Which = client::Motion::None;
    std::vector<KeyPress> Keys;
    MotionArgument Argument = MotionArgument::None;
};

// Every motion of normal mode, each once: the fewest-keys search tries these
// and reads where each leads from Read, so a motion added here is known to it.
const std::vector<MotionKeys>& NormalModeMotions();

// What a key types in a trip as the player sees it: "j", "G", "$", "5";
// the arrow keys as the steps they are.
std::string KeyText(const KeyPress& key);

class NormalMode {
public:
    // Reads one key pressed while the player stands at `at` and the view is
    // `view`. A motion clears the pending count and g.
    NormalCommand Read(const KeyPress& key, const Position& at, const Camera& view, const TheCode& code);

    // The motions: counts, g, 0, $, G, H, M, L, w, b, e.
    NormalCommand handleNavigationCommands(const KeyPress& key, const Position& at, const Camera& view,
                                           const TheCode& code);

    // The count typed so far, and whether a first g waits for its second.
    const std::string& Count() const { return nKeyPressed; }
    bool PendingG() const { return gKeyPressed; }

private:
    NormalCommand motion(client::Motion which, Position to);
    NormalCommand appendDigit(char digit);

    bool gKeyPressed = false;
    std::string nKeyPressed;
};

}  // namespace client
