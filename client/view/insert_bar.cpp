/*
 * Keeps three textures for the insert-mode bar: the typed text, the queued words and the mode's
 * cue. createModeText makes the cue once, Prepare compares the attack's revision numbers with
 * those last rendered and redoes only the texts that differ, and Draw sizes the bar to the
 * textures and picks its corner.
 */
#include "client/view/insert_bar.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

#include "client/core/match/pixels.hpp"
#include "client/view/clear_corner.hpp"
#include "client/view/colours.hpp"
#include "client/view/screen_texts.hpp"
#include "common/log.hpp"

namespace client {
namespace {

constexpr std::int32_t BarHeight = 40;
constexpr std::int32_t CueGap = 24;     // between the typed text and the mode's cue
constexpr std::int32_t CueMargin = 8;   // right of the mode's cue

// A failed rendering is logged and leaves `slot` as it was.
void RenderInto(SDL_Renderer* renderer, TTF_Font* font, const std::string_view text, Texture& slot) {
    TextRendering rendering = RenderText(renderer, font, text, White);
    if (rendering.Error) {
        logging::Printf("{}\n", *rendering.Error);
        return;
    }
    slot = std::move(rendering.Text);
}

}  // namespace

void InsertBar::createModeText(SDL_Renderer* renderer, TTF_Font* font) {
    updateFontTexture(renderer, InsertModeText, font, modeTexture, White);
}

void InsertBar::Prepare(SDL_Renderer* renderer, TTF_Font* font, const TypingAttack& attack) {
    // The test for a missing texture retries a rendering that failed, as the revision is recorded
    // before rendering and would already match.
    if (!currentWordTexture || currentWordRendered != attack.CurrentWordRevision()) {
        updateCurrentWordTexture(renderer, font, attack);
    }
    if (currentTargetWordsRendered != attack.CurrentTargetWordsRevision()) {
        updateCurrentTargetWordsTexture(renderer, font, attack);
    }
}

void InsertBar::updateCurrentWordTexture(SDL_Renderer* renderer, TTF_Font* font, const TypingAttack& attack) {
    currentWordRendered = attack.CurrentWordRevision();
    RenderInto(renderer, font, attack.CurrentWord() + "_", currentWordTexture);
}

void InsertBar::updateCurrentTargetWordsTexture(SDL_Renderer* renderer, TTF_Font* font, const TypingAttack& attack) {
    currentTargetWordsRendered = attack.CurrentTargetWordsRevision();
    // Without a target the old queue must go, or it would stay on the bar and widen it.
    if (attack.CurrentTarget() == nullptr) {
        currentTargetWordsTexture = Texture{};
        return;
    }
    joined.clear();
    for (const std::string& word : attack.CurrentTargetWords()) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    RenderInto(renderer, font, joined, currentTargetWordsTexture);
}

void InsertBar::Restart() {
    // Revisions of a new match may equal those of the last one, so both are set to the value that
    // stands for nothing rendered. The old textures stay until the next Prepare.
    currentWordRendered = UINT64_MAX;
    currentTargetWordsRendered = UINT64_MAX;
}

void InsertBar::Draw(SDL_Renderer* renderer, const std::span<const Rect> keepClear) const {
    const Texture& typed = currentWordTexture;
    const Texture& queue = currentTargetWordsTexture;
    // The queue has a line to itself, while the typed text shares its line with the cue, so the
    // wider of the two lines decides. With a queue of 100, typed text of 60 and a cue of 80, that
    // is max(100, 164) + 8 = 172, and the cue starts at 172 - 80 - 8 = 84, which is 24 after the
    // typed text.
    const std::int32_t width = std::max(queue.Width, typed.Width + CueGap + modeTexture.Width) + CueMargin;
    const Rect bar = ClearCorner(width, BarHeight, 0, CornersFrom(Corner::BottomLeft), keepClear);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    const SDL_Rect fill{bar.X, bar.Y, bar.W, bar.H};
    SDL_RenderFillRect(renderer, &fill);
    const std::int32_t bottom = bar.Y + bar.H;
    // Stacked upwards from the bar's bottom edge, so the queue rests on the typed text's height.
    Copy(renderer, queue, bar.X, bottom - typed.Height - queue.Height);
    Copy(renderer, typed, bar.X, bottom - typed.Height);
    // At the right end of the typed text's line, as the editor shows it.
    Copy(renderer, modeTexture, bar.X + bar.W - modeTexture.Width - CueMargin, bottom - modeTexture.Height);
}

}  // namespace client
