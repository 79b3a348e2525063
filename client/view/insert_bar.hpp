#pragma once
// The insert-mode bar: the queued words above the typed text, left-aligned on
// the bottom edge of the canvas. Both texts are rendered only when they
// change.
//
// Threads: the client's main thread.

#include <cstdint>

#include "client/core/typing_attack.hpp"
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

    void Draw(SDL_Renderer* renderer) const;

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
