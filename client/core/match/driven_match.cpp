#include "client/core/match/driven_match.hpp"

#include "client/core/match/record_as.hpp"

namespace client {

std::optional<Position> StepOf(const protocol::NetworkMessage code) {
    switch (code) {
    case protocol::MsgMoveLeft: return Position{-CellSize, 0};
    case protocol::MsgMoveRight: return Position{CellSize, 0};
    case protocol::MsgMoveUp: return Position{0, -CellSize};
    case protocol::MsgMoveDown: return Position{0, CellSize};
    default: return std::nullopt;
    }
}

DrivenMatch::DrivenMatch(const protocol::MessageGameStart& start, std::shared_ptr<const TheCode> code)
    : startMessage(start), theCode(std::move(code)) {
    players[0] = std::make_unique<Player>(false, Position{start.MyPosX, start.MyPosY});
    players[1] = std::make_unique<Player>(false, Position{start.EnemyPosX, start.EnemyPosY});
    copies[0] = std::make_unique<OpponentCopy>(*players[0]);
    copies[1] = std::make_unique<OpponentCopy>(*players[1]);
    camera = PlaceCamera(players[0]->Position());
}

void DrivenMatch::Receive(const std::uint8_t sender, const protocol::NetworkMessage code,
                          const protocol::Record* record) {
    if (sender > 1) return;
    OpponentCopy& copy = *copies[sender];
    const std::uint8_t other = sender ^ 1U;

    if (const std::optional<Position> step = StepOf(code)) {
        copy.Receive({CopyCommand::Step, *step});
        return;
    }
    if (const auto* teleport = RecordAs<protocol::MessagePlayerTeleport>(record); teleport && code == protocol::MsgTeleport) {
        copy.Receive({CopyCommand::Teleport, {teleport->X, teleport->Y}});
        return;
    }
    if (const auto* respawn = RecordAs<protocol::MessagePlayerRespawn>(record); respawn && code == protocol::MsgRespawn) {
        copy.Receive({CopyCommand::Respawn, {respawn->X, respawn->Y}});
        return;
    }
    if (Over()) return;

    switch (code) {
    case protocol::MsgKilled:
        copy.Receive({CopyCommand::Die, {}});
        players[other]->CountKill();
        if (players[other]->Kills() >= KillLimit) end(other, false);
        return;
    case protocol::MsgDamage:
        // A dead player is not hurt again, as a live client takes no damage
        // while its player is dead.
        if (const auto* damage = RecordAs<protocol::MessagePlayerDamage>(record); damage && players[other]->IsAlive()) {
            players[other]->TakeDamage(damage->Amount, nullptr);
        }
        return;
    case protocol::MsgGameEnd: end(sender, false); return;
    case protocol::MsgOpponentLeft: end(other, true); return;
    default: return;
    }
}

void DrivenMatch::Update(const float deltaTime) {
    elapsedMs += deltaTime;
    copies[0]->Update(deltaTime);
    copies[1]->Update(deltaTime);
    camera = PlaceCamera(players[followed]->Position());
    players[followed ^ 1U]->PlaceFlash(camera);
    players[followed]->PlaceFlash(camera);
}

void DrivenMatch::Follow(const std::uint8_t index) {
    followed = index & 1U;
}

std::optional<MatchOutcome> DrivenMatch::Outcome(const std::uint8_t index) const {
    if (!winner) return std::nullopt;
    if (*winner != (index & 1U)) return left ? MatchOutcome::Quit : MatchOutcome::Lost;
    return left ? MatchOutcome::OpponentLeft : MatchOutcome::Won;
}

void DrivenMatch::end(const std::uint8_t winnerIndex, const bool otherLeft) {
    winner = winnerIndex;
    left = otherLeft;
    overAtMs = elapsedMs;
}

}  // namespace client
