#pragma once
// The insert-mode bar: the queued words above the typed text, and the mode's
// cue at the typed text's right, on a bar only as wide as they are. It sits
// at the bottom left of the canvas, or in another corner when a player
// stands there. Both texts are rendered only when they change.
//
// Threads: the client's main thread.

#include <cstdint>
#include <span>

#include "client/core/match/pixels.hpp"

#include "client/core/match/typing_attack.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class InsertBar {
public:
    // The mode's cue, once the fonts are open.
    void createModeText(SDL_Renderer* renderer, TTF_Font* font);

    // Renders what changed in `attack` since the last call. A text that
    // cannot be rendered is logged and its previous rendering stays; the
    // typed text is tried again on every call while it has none.
    void Prepare(SDL_Renderer* renderer, TTF_Font* font, const TypingAttack& attack);

    // Draws the bar in a corner that holds none of `keepClear`.
    void Draw(SDL_Renderer* renderer, std::span<const Rect> keepClear) const;

    // A new match: its texts are rendered afresh.
    void Restart();

    // Renders the typed text with its cursor.
    void updateCurrentWordTexture(SDL_Renderer* renderer, TTF_Font* font, const TypingAttack& attack);
    void updateCurrentTargetWordsTexture(SDL_Renderer* renderer, TTF_Font* font, const TypingAttack& attack);

private:
    Texture currentWordTexture;
    Texture currentTargetWordsTexture;
    Texture modeTexture;
    // The revisions of the texts last rendered; none before the first.
    std::uint64_t currentWordRendered = UINT64_MAX;
    std::uint64_t currentTargetWordsRendered = UINT64_MAX;
    std::string joined;  // the queue as one line, its storage kept
};

}  // namespace client
