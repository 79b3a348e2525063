// The keys of a running match. In insert mode they type (typing_attack); in
// normal mode a key targets, switches the mode or the code text, or moves:
// the editor's keys (normal_mode) name a step or a motion, and here it
// becomes a teleport of the local player, announced to the opponent's client
// with the command that it replays.

#include "client/core/match/match.hpp"
#include "common/log.hpp"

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
    const Position standing = localPlayer.Landed();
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
        run(keys.Read(key, localPlayer.Position(), camera, *theCode));  // Escape cancels; nothing else acts
        return;
    }
    if (key.sym == SDLK_F1) {
        showTheCode = !showTheCode;
        return;
    }
    run(keys.Read(key, localPlayer.Position(), camera, *theCode));
}

// The text belongs to the mode its key down was read in: the letter that
// ends a word in insert mode may drop the target and with it insert mode, and
// the i that enters insert mode types an i.
void Match::handleTextInput(const std::string_view text) {
    if (!keyDownInNormalMode || mode != GameModeNormal) return;
    run(keys.ReadText(text, localPlayer.Position(), *theCode), text);
}

// A step or a motion becomes a teleport; whatever the command, the trip
// learns of it.
void Match::run(const NormalCommand& command, const std::string_view typed) {
    bool started = false;
    if (command.What == NormalCommand::Step) started = step(command);
    if (command.What == NormalCommand::Motion) started = motionTo(command);
    trips.Command(command, started ? std::optional(localPlayer.TeleportPosition()) : std::nullopt, typed,
                  keys.Pending());
}

bool Match::step(const NormalCommand& command) {
    if (!StartMove(localPlayer, command)) return false;
    Send(client, command.Command);
    setTarget(nullptr);
    return true;
}

// A motion drops the target and announces where the player is bound, whether
// or not its teleport could start.
bool Match::motionTo(const NormalCommand& command) {
    const bool started = StartMove(localPlayer, command);
    setTarget(nullptr);
    const Position bound = localPlayer.TeleportPosition();
    Send(client, protocol::MsgTeleport, protocol::MessagePlayerTeleport{bound.X, bound.Y});
    return started;
}

void Match::handleKeyUp(const KeyPress& key) {
    ReleaseStep(localPlayer, key);
}

}  // namespace client
