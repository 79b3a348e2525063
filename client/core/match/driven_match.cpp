/*
 * Plays a match from its commands: the ledger judges each one, and its outcome goes to the
 * player's copy or to the player directly. Moves, deaths and respawns may wait in the copy for a
 * flash to end, while the ledger's score changes at once, so the score can run ahead of the
 * picture. Winner and Outcome therefore read the ledger, not the players.
 */
#include "client/core/match/driven_match.hpp"

#include "client/core/match/record_as.hpp"
namespace client {

DrivenMatch::DrivenMatch(const protocol::MessageGameStart& start, std::shared_ptr<const TheCode> code)
    : startMessage(start),
      theCode(std::move(code)),
      ledger({Position{start.MyPosX, start.MyPosY}, Position{start.EnemyPosX, start.EnemyPosY}}) {
    players[0] = std::make_unique<Player>(false, Position{start.MyPosX, start.MyPosY});
    players[1] = std::make_unique<Player>(false, Position{start.EnemyPosX, start.EnemyPosY});
    // Each copy drives the player it is given here, so the players are made first.
    copies[0] = std::make_unique<OpponentCopy>(*players[0]);
    copies[1] = std::make_unique<OpponentCopy>(*players[1]);
    camera = PlaceCamera(players[0]->Position());
}

void DrivenMatch::Receive(const std::uint8_t sender, const protocol::NetworkMessage code,
                          const protocol::Record* record) {
    const rules::Outcome outcome = ledger.Apply(sender, code, record);
    switch (outcome.What) {
    case rules::Effect::Step: copies[outcome.Player]->Receive({CopyCommand::Step, outcome.By}); return;
    case rules::Effect::Jump: copies[outcome.Player]->Receive({CopyCommand::Teleport, outcome.To}); return;
    case rules::Effect::Respawn: copies[outcome.Player]->Receive({CopyCommand::Respawn, outcome.To}); return;
    case rules::Effect::Death:
        copies[outcome.Player]->Receive({CopyCommand::Die, {}});
        // Flipping the lowest bit names the other player: 0 becomes 1 and 1 becomes 0.
        players[outcome.Player ^ 1U]->CountKill();
        // The end is stamped with the frame time summed so far, that is, as of the last Update.
        if (outcome.Ends) overAtMs = elapsedMs;
        return;
    case rules::Effect::Damage: players[outcome.Player]->TakeDamage(outcome.Amount, nullptr); return;
    case rules::Effect::End: overAtMs = elapsedMs; return;
    case rules::Effect::None: return;
    }
}

void DrivenMatch::Update(const float deltaTime) {
    elapsedMs += deltaTime;
    copies[0]->Update(deltaTime);
    copies[1]->Update(deltaTime);
    // Both copies have moved their players by now, and both flashes below need the finished
    // camera.
    camera = PlaceCamera(players[followed]->Position());
    players[followed ^ 1U]->PlaceFlash(camera);
    players[followed]->PlaceFlash(camera);
}

void DrivenMatch::Follow(const std::uint8_t index) {
    // Keeping the lowest bit makes any index fit the two-player arrays; 3 follows player 1.
    followed = index & 1U;
}

std::optional<std::uint8_t> DrivenMatch::Winner() const {
    if (const std::optional<std::size_t> winner = ledger.Winner()) return static_cast<std::uint8_t>(*winner);
    return std::nullopt;
}

std::optional<MatchOutcome> DrivenMatch::Outcome(const std::uint8_t index) const {
    const std::optional<std::size_t> winner = ledger.Winner();
    if (!winner) return std::nullopt;
    const bool left = ledger.Leaver().has_value();
    // When a player has left, the one who did not win is the leaver: if player 1 left and 0 won,
    // index 1 gives Quit and index 0 OpponentLeft.
    if (*winner != (index & 1U)) return left ? MatchOutcome::Quit : MatchOutcome::Lost;
    return left ? MatchOutcome::OpponentLeft : MatchOutcome::Won;
}

}  // namespace client
