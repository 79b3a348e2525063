#pragma once
// The players' pictures: each named by the start record, opened only as a
// regular file under data/.
//
// Threads: the client's main thread.

#include <array>
#include <functional>
#include <string>

#include "client/view/texture.hpp"
#include "protocol/messages.hpp"

struct SDL_Renderer;

namespace client {

// Where a view gets a picture from: LoadSprite, or a test's own.
using SpriteLoader = std::function<Texture(const std::string& path)>;

// A player's picture: only a regular file under data/ is opened, whatever the
// start record names; anything else aborts the client.
Texture LoadSprite(SDL_Renderer* renderer, const std::string& path);

// The pictures of the start record's two players, "My" first, through
// `loader`, or LoadSprite when it is empty.
std::array<Texture, 2> LoadPlayerSprites(SDL_Renderer* renderer, const protocol::MessageGameStart& start,
                                         const SpriteLoader& loader);

}  // namespace client
