/*
 * Advances a live match frame by frame: clocks and trips run until the end screen shows, while
 * both players keep updating after it. The local player's death arrives through a callback, which
 * ends the trip, counts the death and drops the target.
 */
#include "client/core/match.hpp"

namespace client {

Match::Match(const protocol::MessageGameStart& start, std::shared_ptr<const TheCode> code, Par& par,
             std::shared_ptr<WordList> words, RandomSource& random, LinkPtr client_, const bool showTheCode_)
    : client(std::move(client_)),
      startMessage(start),
      theCode(std::move(code)),
      showTheCode(showTheCode_),
      attack(std::move(words), random),
      trips(par) {
    localPlayer.Position = localPlayer.StartPosition = {start.MyPosX, start.MyPosY};
    // The callback holds this match's address, so the match must stay where it was built.
    localPlayer.OnPlayerDie = [this] { handleLocalPlayerDie(); };
    otherPlayer.Position = otherPlayer.StartPosition = {start.EnemyPosX, start.EnemyPosY};
    camera = PlaceCamera(localPlayer.Position);
}

void Match::Update(const float deltaTime) {
    if (!showEndScreen) {
        seconds += deltaTime / 1000;
        if (mode == GameModeInsert) insertSeconds += deltaTime / 1000;
        trips.Advance(deltaTime, localPlayer.teleporting);
    }
    localPlayer.Update(deltaTime);
    // Set after the local player has moved and before either flash is placed in it.
    camera = PlaceCamera(localPlayer.Position);
    otherPlayer.Update(deltaTime);
    otherPlayer.PlaceFlash(camera);
    localPlayer.PlaceFlash(camera);
}

bool Match::OpponentInView() const {
    return otherPlayer.IsAlive() && InView(camera, otherPlayer.Position);
}

void Match::setTarget(Target* target) {
    attack.setTarget(target);
    // Without a target there is nothing to type at, so insert mode ends too.
    if (target == nullptr) mode = GameModeNormal;
}

void Match::handleLocalPlayerDie() {
    trips.End();
    ++deaths;
    setTarget(nullptr);
}

}  // namespace client
