// What the opponent does, as the server relays it: the start and end of the
// match, the opponent's moves, deaths and respawns, and damage dealt to the
// local player. Each client counts the kills of its own player.

#include "client/game.hpp"
#include "protocol/log.hpp"

namespace client {

namespace {

template <class T>
const T* RecordAs(const protocol::Record* record) {
    return record != nullptr ? std::get_if<T>(record) : nullptr;
}

}  // namespace

void Game::handleUserEvent(const protocol::NetworkMessage code, const protocol::Record* record) {
    // The match is over for this client: nothing changes the end screen.
    if (state == GameStatePlaying && showEndScreen) return;

    const auto stepOfOpponent = [&](const float dx, const float dy) {
        if (state != GameStatePlaying || !otherPlayer) return;
        otherPlayer->StartTeleport(otherPlayer->Position.X + dx, otherPlayer->Position.Y + dy);
        setTarget(nullptr);
    };

    switch (code) {
    case protocol::MsgGameStart:
        if (const auto* start = RecordAs<protocol::MessageGameStart>(record)) {
            logging::Print(StartGameLine);
            startMatch(*start);
        }
        return;
    case protocol::MsgOpponentLeft: showEnd(true); return;
    case protocol::MsgGameEnd:
        logging::Print(GameEndLine);
        showEnd(false);
        return;
    case protocol::MsgDamage:
        if (const auto* damage = RecordAs<protocol::MessagePlayerDamage>(record); damage && localPlayer) {
            localPlayer->TakeDamage(damage->Amount, client);
        }
        return;
    case protocol::MsgMoveLeft: stepOfOpponent(-CellSize, 0); return;
    case protocol::MsgMoveRight: stepOfOpponent(CellSize, 0); return;
    case protocol::MsgMoveUp: stepOfOpponent(0, -CellSize); return;
    case protocol::MsgMoveDown: stepOfOpponent(0, CellSize); return;
    case protocol::MsgKilled: kill(); return;
    case protocol::MsgRespawn:
        if (const auto* respawn = RecordAs<protocol::MessagePlayerRespawn>(record); respawn && otherPlayer) {
            otherPlayer->Respawn({respawn->X, respawn->Y});
        }
        return;
    case protocol::MsgTeleport:
        if (const auto* teleport = RecordAs<protocol::MessagePlayerTeleport>(record); teleport && otherPlayer) {
            setTarget(nullptr);
            otherPlayer->StartTeleport(teleport->X, teleport->Y);
        }
        return;
    default: return;
    }
}

// A new match starts afresh: new players from the new start record on the
// next frame, no kills, no end screen, no target, count or typed text.
void Game::startMatch(const protocol::MessageGameStart& start) {
    setTarget(nullptr);
    localPlayer.reset();
    otherPlayer.reset();
    startMessage = start;
    state = GameStatePlaying;
    showEndScreen = false;
    localPlayerWon = false;
    gKeyPressed = false;
    nKeyPressed.clear();
    mode = GameModeNormal;
}

// The opponent reports its own death; this client scores it.
void Game::kill() {
    if (!otherPlayer || !localPlayer) return;
    setTarget(nullptr);
    otherPlayer->Die();
    ++localPlayer->Kills;
    if (localPlayer->Kills >= KillLimit) {
        Send(client, protocol::MsgGameEnd);
        showEnd(true);
    }
}

void Game::showEnd(const bool won) {
    showTheCode = false;
    showEndScreen = true;
    localPlayerWon = won;
}

}  // namespace client
