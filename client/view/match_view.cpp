#include "client/view/match_view.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "client/core/data_files.hpp"
#include "client/view/abort.hpp"
#include "client/view/colours.hpp"
#include "client/view/player_view.hpp"
#include "client/view/screen_texts.hpp"

namespace client {

Texture LoadSprite(SDL_Renderer* renderer, const std::string& path) {
    const DataPath checked = CheckDataPath(path);
    if (checked.Error) Abort(checked.Error->Text);
    const Texture sprite = Adopt(IMG_LoadTexture(renderer, checked.Path.c_str()));
    if (!sprite) Abort(IMG_GetError());
    return sprite;
}

void MatchView::createWinLoseTextures(SDL_Renderer* renderer, TTF_Font* endScreenFont) {
    updateFontTexture(renderer, WonText, endScreenFont, winMsgTexture, White);
    updateFontTexture(renderer, LostText, endScreenFont, loseMsgTexture, White);
}

void MatchView::Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Match& match,
                        const std::uint64_t matchNumber) {
    if (!mapTexture) {
        // A missing picture leaves the map black; the load is tried again.
        mapTexture = Adopt(IMG_LoadTexture(renderer, std::string(MapPicturePath).c_str()));
    }
    if (matchNumber != preparedMatch) {
        preparedMatch = matchNumber;
        const protocol::MessageGameStart& start = match.StartMessage();
        const auto load = [&](const std::string& path) {
            return loadSprite ? loadSprite(path) : LoadSprite(renderer, path);
        };
        localSprite = load(start.MyTexture);
        otherSprite = load(start.EnemyTexture);
        insertBar = InsertBar{};
    }
    if (renderedCode != &match.Code()) {
        codeText = CodeText(renderer, fonts.menuItemFont.get(), match.Code());
        renderedCode = &match.Code();
    }
    insertBar.Prepare(renderer, fonts.insertModeFont.get(), match.Attack());
}

void MatchView::Draw(SDL_Renderer* renderer, const Match& match) {
    const Camera& camera = match.View();
    const Player& localPlayer = match.LocalPlayer();
    const Player& otherPlayer = match.OtherPlayer();
    const Target* target = match.Attack().CurrentTarget();
    const bool targetMarked = target != nullptr && target->IsAlive();

    // With the code shown, the map and the text come as one picture, and only
    // what lies between them is drawn in layers.
    Spots spots;
    bool codeOverMap = false;
    if (mapTexture && match.ShowTheCode()) {
        if (targetMarked) {
            const ScreenPoint at = target->ScreenPosition(camera);
            spots.Add(Rect{at.X, at.Y, CellSize, CellSize});
        }
        spots.Add(otherPlayer.DrawnArea(camera));
        spots.Add(localPlayer.DrawnArea(camera));
        codeOverMap = mapWithCode.DrawUnder(renderer, mapTexture.get(), codeText, camera, spots);
    }
    if (mapTexture && !codeOverMap) {
        const SDL_Rect source{camera.X, camera.Y, camera.W, camera.H};
        const SDL_Rect canvas{0, 0, CanvasWidth, CanvasHeight};
        SDL_RenderCopy(renderer, mapTexture.get(), &source, &canvas);
    }
    DrawTargetMarker(renderer, target, camera);
    DrawPlayer(renderer, otherPlayer, otherSprite.get(), camera);
    DrawPlayer(renderer, localPlayer, localSprite.get(), camera);
    if (codeOverMap) {
        MapWithCode::DrawOver(renderer, codeText, camera, spots);
    } else if (match.ShowTheCode()) {
        codeText.Draw(renderer, camera);
    }
    if (match.Mode() == GameModeInsert) insertBar.Draw(renderer);
    if (match.ShowEndScreen()) CopyCentred(renderer, match.LocalPlayerWon() ? winMsgTexture : loseMsgTexture);
}

}  // namespace client
