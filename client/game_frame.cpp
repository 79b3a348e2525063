// The match's part of a frame: players made from the start record, updated,
// and the camera placed on the local player.

#include "client/game.hpp"

namespace client {

void Game::updatePlayers(const float deltaTime) {
    if (localPlayer) {
        localPlayer->Update(deltaTime);
        // The camera follows the position just updated; placed earlier, it would trail by one
        // frame.
        camera = PlaceCamera(localPlayer->Position);
    }
    if (otherPlayer) otherPlayer->Update(deltaTime);
}

void Game::createMissingPlayers(const std::function<SpriteTexture(const std::string&)>& loadSprite) {
    if (!startMessage) return;
    const protocol::MessageGameStart& start = *startMessage;
    // A player that exists is left alone, so this can run on every frame; startMatch resets both
    // to have them rebuilt.
    if (!localPlayer) {
        localPlayer = std::make_unique<Player>(true, loadSprite(start.MyTexture));
        localPlayer->Position = localPlayer->StartPosition = {start.MyPosX, start.MyPosY};
        // The callback holds this Game's address, so the Game must stay in place while the player
        // lives.
        localPlayer->OnPlayerDie = [this] { handleLocalPlayerDie(); };
    }
    if (!otherPlayer) {
        otherPlayer = std::make_unique<Player>(false, loadSprite(start.EnemyTexture));
        otherPlayer->Position = otherPlayer->StartPosition = {start.EnemyPosX, start.EnemyPosY};
    }
}

void Game::placeFlashesUndrawn() {
    if (otherPlayer) otherPlayer->PlaceFlashUndrawn(camera);
    if (localPlayer) localPlayer->PlaceFlashUndrawn(camera);
}

void Game::leaveToMenu() {
    state = GameStateMainMenu;
    if (client) client->Close();
    // With no link, handleInput drops whatever the old one still has queued.
    client = nullptr;
}

}  // namespace client
