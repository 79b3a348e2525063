// Drawing the screen of the current state. Every frame only copies ready
// textures and fills rectangles; texts are rendered when they change.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "client/abort.hpp"
#include "client/data_files.hpp"
#include "client/game.hpp"

namespace client {
namespace {

void Copy(SDL_Renderer* renderer, const TextTexture& text, const int x, const int y) {
    if (!text.texture) return;
    const SDL_Rect at{x, y, text.width, text.height};
    SDL_RenderCopy(renderer, text.texture.get(), nullptr, &at);
}

// A player's picture: only a regular file under data/ is opened, whatever
// the start record names.
SpriteTexture LoadSprite(SDL_Renderer* renderer, const std::string& path) {
    const DataPath checked = CheckDataPath(path);
    if (checked.Error) Abort(checked.Error->Text);
    SDL_Texture* texture = IMG_LoadTexture(renderer, checked.Path.c_str());
    if (texture == nullptr) Abort(IMG_GetError());
    return SpriteTexture(texture, SDL_DestroyTexture);
}

}  // namespace

void Game::drawCentred(const TextTexture& text) {
    Copy(renderer, text, CanvasWidth / 2 - text.width / 2, CanvasHeight / 2 - text.height / 2);
}

void Game::draw() {
    switch (state) {
    case GameStateMainMenu:
        Copy(renderer, nameTexture, CanvasWidth / 2 - nameTexture.width / 2, nameTexture.height);
        Copy(renderer, menuStartTexture, CanvasWidth / 2 - menuStartTexture.width / 2,
             CanvasHeight / 2 - menuStartTexture.height / 2);
        Copy(renderer, menuQuitTexture, CanvasWidth / 2 - menuQuitTexture.width / 2,
             CanvasHeight / 2 + menuQuitTexture.height / 2);
        return;
    case GameStateConnecting:
    case GameStateWaiting: drawCentred(waitTexture); return;
    case GameStatePlaying: drawPlaying(); return;
    }
}

// The layers of a match, bottom to top: map picture, target marker,
// opponent, local player, code text, insert-mode bar, end text.
void Game::drawPlaying() {
    if (!currentWordTexture.texture || currentWordChanged) updateCurrentWordTexture();
    if (currentTargetWordsChanged) updateCurrentTargetWordsTexture();
    if (!mapTexture) {
        // A missing picture leaves the map black; the load is tried again.
        if (SDL_Texture* map = IMG_LoadTexture(renderer, std::string(MapPicturePath).c_str())) {
            mapTexture = TexturePtr(map, SDL_DestroyTexture);
        }
    }
    createMissingPlayers([this](const std::string& path) { return LoadSprite(renderer, path); });
    const bool targetMarked = currentTarget != nullptr && currentTarget->IsAlive();

    // With the code shown, the map and the text come as one picture, and only
    // what lies between them is drawn in layers.
    Spots spots;
    bool codeOverMap = false;
    if (mapTexture && theCode && showTheCode) {
        if (targetMarked) {
            const ScreenPoint at = currentTarget->ScreenPosition(camera);
            spots.Add(Rect{at.X, at.Y, CellSize, CellSize});
        }
        spots.Add(otherPlayer->DrawnArea(camera));
        spots.Add(localPlayer->DrawnArea(camera));
        codeOverMap = mapWithCode.DrawUnder(renderer, mapTexture.get(), *theCode, camera, spots);
    }
    if (mapTexture && !codeOverMap) {
        const SDL_Rect source{camera.X, camera.Y, camera.W, camera.H};
        const SDL_Rect canvas{0, 0, CanvasWidth, CanvasHeight};
        SDL_RenderCopy(renderer, mapTexture.get(), &source, &canvas);
    }
    if (targetMarked) {
        const ScreenPoint at = currentTarget->ScreenPosition(camera);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 255, 0, 0, 128);
        const SDL_Rect marker{at.X, at.Y, CellSize, CellSize};
        SDL_RenderFillRect(renderer, &marker);
    }
    otherPlayer->Draw(renderer, camera);
    localPlayer->Draw(renderer, camera);
    if (!theCode) {
        theCode = NewTheCode(renderer);
    } else if (codeOverMap) {
        MapWithCode::DrawOver(renderer, *theCode, camera, spots);
    } else if (showTheCode) {
        theCode->Draw(renderer, camera);
    }
    if (mode == GameModeInsert) drawInsertMode();
    if (showEndScreen) drawCentred(localPlayerWon ? winMsgTexture : loseMsgTexture);
}

}  // namespace client
