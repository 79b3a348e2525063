/*
 * Sets up a match, advances it frame by frame and handles the local player's death and return. A
 * death arrives through the callback set in the constructor, a respawn through the result of the
 * player's update. Both are entered in the ledger under the local player's index, but only the
 * respawn is sent from here.
 */
#include "client/core/match/match.hpp"

#include "common/log.hpp"

namespace client {

Match::Match(const protocol::MessageGameStart& start, std::shared_ptr<const TheCode> code, Par& par,
             std::shared_ptr<WordList> words, RandomSource& random, LinkPtr client_, const bool showTheCode_)
    : client(std::move(client_)),
      startMessage(start),
      theCode(std::move(code)),
      localPlayer(true, {start.MyPosX, start.MyPosY}),
      otherPlayer(false, {start.EnemyPosX, start.EnemyPosY}),
      ledger({localPlayer.StartPosition(), otherPlayer.StartPosition()}, rules::Keeper::PlayerZero),
      showTheCode(showTheCode_),
      attack(std::move(words), random),
      trips(par) {
    localPlayer.OnPlayerDie = [this] { handleLocalPlayerDie(); };
    camera = PlaceCamera(localPlayer.Position());
}

void Match::Update(const float deltaTime) {
    // The clocks and the trips stop with the end screen, while both players and the camera go on
    // being updated.
    if (!showEndScreen) {
        seconds += deltaTime / 1000;
        if (mode == GameModeInsert) insertSeconds += deltaTime / 1000;
        trips.Advance(deltaTime, localPlayer.teleporting(), keys.Pending());
    }
    if (localPlayer.Update(deltaTime)) reportRespawn();
    camera = PlaceCamera(localPlayer.Position());
    opponent.Update(deltaTime);
    otherPlayer.PlaceFlash(camera);
    localPlayer.PlaceFlash(camera);
}

bool Match::OpponentInView() const {
    return otherPlayer.IsAlive() && InView(camera, otherPlayer.Position());
}

void Match::setTarget(Target* target) {
    attack.setTarget(target);
    // Losing the target also ends insert mode, so a local death or a move of the opponent puts the
    // keys back in normal mode.
    if (target == nullptr) mode = GameModeNormal;
}

// The local player is back where it started: the opponent's client is told.
void Match::reportRespawn() {
    const Position at = localPlayer.StartPosition();
    const protocol::MessagePlayerRespawn record{at.X, at.Y};
    logging::Printf(SendRespawnFormat, record);
    Send(client, protocol::MsgRespawn, record);
    const protocol::Record told = record;
    ledger.Apply(LocalIndex, protocol::MsgRespawn, &told);
}

void Match::handleLocalPlayerDie() {
    ledger.Apply(LocalIndex, protocol::MsgKilled, nullptr);
    trips.End();
    ++deaths;
    setTarget(nullptr);
}

}  // namespace client
