#include "client/core/match/opponent_copy.hpp"

#include "common/log.hpp"

namespace client {
namespace {

// No flash runs: neither a teleport nor a death flash. A respawn waits for
// this, for a death flash still fading would hide the sprite of a copy that
// is alive again.
bool AtRest(const Player& player) {
    return !player.teleporting() && player.teleportAlpha() <= 0;
}

}  // namespace

void OpponentCopy::Receive(const CopyCommand& command) {
    arrivedThisFrame = true;
    if (flooded) {
        playAtOnce(command);
        return;
    }
    if (repeatsWhereBound(command)) return;
    if (count == 0 && canStart(command)) {
        start(command);
        return;
    }
    if (count == waiting.size()) {
        skipFlood();
        playAtOnce(command);
        return;
    }
    waiting[(first + count) % waiting.size()] = command;
    ++count;
}

void OpponentCopy::Update(const float deltaTime) {
    if (!arrivedThisFrame) flooded = false;
    arrivedThisFrame = false;
    while (count > 0 && canStart(waiting[first])) {
        const CopyCommand next = waiting[first];
        first = (first + 1) % waiting.size();
        --count;
        start(next);
    }
    copy.Update(deltaTime * static_cast<float>(1 + count));
}

// Each waits for the copy's teleport to end, so that moves and deaths keep
// their order; a move waits for the cooldown too, as the opponent's own did,
// and a respawn for the death flash as well.
bool OpponentCopy::canStart(const CopyCommand& command) const {
    switch (command.What) {
    case CopyCommand::Step:
    case CopyCommand::Teleport: return !copy.teleporting() && copy.teleportCooldown() <= 0;
    case CopyCommand::Die: return !copy.teleporting();
    case CopyCommand::Respawn: return AtRest(copy);
    }
    return true;
}

// A motion pressed while the opponent's teleport runs announces again where
// it is bound, without a flash on the opponent's screen: a jump to where the
// copy is bound already adds nothing.
bool OpponentCopy::repeatsWhereBound(const CopyCommand& command) const {
    if (command.What != CopyCommand::Teleport) return false;
    if (count > 0) {
        const CopyCommand& last = waiting[(first + count - 1) % waiting.size()];
        return last.What == CopyCommand::Teleport && last.To == command.To;
    }
    return copy.teleporting() && copy.TeleportPosition() == command.To;
}

// A move the copy refuses (off the map, or while dead) is dropped, as the
// opponent's own client would have refused it.
void OpponentCopy::start(const CopyCommand& command) {
    switch (command.What) {
    case CopyCommand::Step:
        copy.StartTeleport(copy.Position().X + command.To.X, copy.Position().Y + command.To.Y);
        return;
    case CopyCommand::Teleport: copy.StartTeleport(command.To.X, command.To.Y); return;
    case CopyCommand::Die: copy.Die(); return;
    case CopyCommand::Respawn: copy.Respawn(command.To); return;
    }
}

void OpponentCopy::playAtOnce(const CopyCommand& command) {
    copy.Settle();
    start(command);
    copy.Settle();
}

// More waits than an honest opponent can send: everything waiting plays at
// once, and so does the rest of the flood, until a frame brings nothing.
void OpponentCopy::skipFlood() {
    logging::Print(FloodLine);
    flooded = true;
    for (; count > 0; --count, first = (first + 1) % waiting.size()) playAtOnce(waiting[first]);
}

}  // namespace client
