// The keys of a running match. In insert mode they type (typing_attack); in
// normal mode a key targets, switches the mode or the code text, or moves:
// the editor's keys (normal_mode) name a step or a motion, and here it
// becomes a teleport of the local player, announced to the opponent's client
// with the command that it replays.

#include "client/core/match.hpp"
#include "protocol/log.hpp"

namespace client {

void Match::handleKeyDown(const KeyPress& key) {
    keyDownInNormalMode = mode == GameModeNormal;
    if (mode == GameModeInsert) {
        if (key.sym == SDLK_ESCAPE) {
            mode = GameModeNormal;
        } else {
            attack.handleInsertMode(key, client);
        }
        return;
    }
    const Position standing = localPlayer.teleporting ? localPlayer.TeleportPosition : localPlayer.Position;
    if (!keys.FindPending()) {
        switch (key.sym) {
        case SDLK_i:
        case SDLK_INSERT:
            trips.End();
            mode = GameModeInsert;
            return;
        case SDLK_F12: localPlayer.TakeDamage(FullHealth, client); return;
        case SDLK_n: {
            trips.End();
            const bool inView = OpponentInView();
            setTarget(inView ? &otherPlayer : nullptr);
            logging::Print(inView ? TargetedLine : NoTargetLine);
            return;
        }
        default: break;
        }
    }
    trips.KeyDown(key, standing);
    if (keys.FindPending()) {
        keys.Read(key, localPlayer.Position, camera, *theCode);  // Escape cancels; nothing else acts
        return;
    }
    if (key.sym == SDLK_F1) {
        showTheCode = !showTheCode;
        return;
    }
    run(keys.Read(key, localPlayer.Position, camera, *theCode));
}

// The text belongs to the mode its key down was read in: the letter that
// ends a word in insert mode may drop the target and with it insert mode, and
// the i that enters insert mode types an i.
void Match::handleTextInput(const std::string_view text) {
    if (!keyDownInNormalMode || mode != GameModeNormal) return;
    run(keys.ReadText(text, localPlayer.Position, *theCode), text);
}

// A step or a motion becomes a teleport; whatever the command, the trip
// learns of it.
void Match::run(const NormalCommand& command, const std::string_view typed) {
    bool started = false;
    if (command.What == NormalCommand::Step) started = step(command);
    if (command.What == NormalCommand::Motion) started = motionTo(command.To);
    trips.Command(command, started ? std::optional(localPlayer.TeleportPosition) : std::nullopt, typed);
}

// A held step key steps once: its latch stays set until the key is released.
bool Match::step(const NormalCommand& command) {
    bool& latch = localPlayer.Direction.*command.Latch;
    if (localPlayer.teleporting || latch) return false;
    latch = true;
    if (!localPlayer.StartTeleport(command.To.X, command.To.Y)) return false;
    Send(client, command.Command);
    setTarget(nullptr);
    return true;
}

// A motion drops the target and announces where the player is bound, whether
// or not its teleport could start.
bool Match::motionTo(const Position& to) {
    const bool started = localPlayer.StartTeleport(to.X, to.Y);
    setTarget(nullptr);
    const Position bound = localPlayer.TeleportPosition;
    Send(client, protocol::MsgTeleport, protocol::MessagePlayerTeleport{bound.X, bound.Y});
    return started;
}

void Match::handleKeyUp(const KeyPress& key) {
    PlayerDirection& held = localPlayer.Direction;
    switch (key.sym) {
    case SDLK_h:
    case SDLK_LEFT: held.Left = false; return;
    case SDLK_j:
    case SDLK_DOWN: held.Down = false; return;
    case SDLK_k:
    case SDLK_UP: held.Up = false; return;
    case SDLK_l:
    case SDLK_RIGHT: held.Right = false; return;
    default: return;
    }
}

}  // namespace client
