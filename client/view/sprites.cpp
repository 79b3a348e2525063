/*
 * Loads the pictures whose paths come with the start message. Each path goes through CheckDataPath
 * before SDL_image gets it, and a failed check or load aborts rather than returning an empty
 * texture.
 */
#include "client/view/sprites.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "client/core/match/data_files.hpp"
#include "client/view/abort.hpp"

namespace client {

Texture LoadSprite(SDL_Renderer* renderer, const std::string& path) {
    const DataPath checked = CheckDataPath(path);
    if (checked.Error) Abort(checked.Error->Text);
    // Opens the path the check returned, not the argument. Adopt turns a null into an empty
    // Texture, which the next test catches.
    const Texture sprite = Adopt(IMG_LoadTexture(renderer, checked.Path.c_str()));
    if (!sprite) Abort(IMG_GetError());
    return sprite;
}

std::array<Texture, 2> LoadPlayerSprites(SDL_Renderer* renderer, const protocol::MessageGameStart& start,
                                         const SpriteLoader& loader) {
    const auto load = [&](const std::string& path) { return loader ? loader(path) : LoadSprite(renderer, path); };
    return {load(start.MyTexture), load(start.EnemyTexture)};
}

}  // namespace client
