/*
 * Keeps the pending keys as one texture, rendered again when Prepare sees a change; Draw places it
 * through Area, so a caller asking Area with the same rectangles gets the same corner.
 */
#include "client/view/pending_keys_view.hpp"

#include "client/core/match/pixels.hpp"
#include "client/view/clear_corner.hpp"
#include "client/view/colours.hpp"

namespace client {
namespace {

constexpr std::int32_t EchoMargin = 6;

}  // namespace

void PendingKeysView::Prepare(SDL_Renderer* renderer, TTF_Font* font, const NormalMode& keys,
                              const LeaveKeys& leaving) {
    // The fields start as nothing pending, so a first call with nothing pending returns here, the
    // echo still empty.
    if (keys.Count() == count && keys.PendingG() == g && leaving.CommandLine() == commandLine &&
        leaving.AskingAgain() == askingAgain) {
        return;
    }
    count = keys.Count();
    g = keys.PendingG();
    commandLine = leaving.CommandLine();
    askingAgain = leaving.AskingAgain();
    // The later line wins: a count of 3 with a g gives "3g", a command line replaces that, and the
    // Escape text replaces both.
    std::string shown = count + (g ? "g" : "");
    if (!commandLine.empty()) shown = commandLine;
    if (askingAgain) shown = EscapeAgainText;
    echo = shown.empty() ? Texture{} : RenderText(renderer, font, shown, White).Text;
}

Rect PendingKeysView::Area(const std::span<const Rect> keepClear) const {
    if (!echo) return Rect{};
    return ClearCorner(echo.Width, echo.Height, EchoMargin, CornersFrom(Corner::BottomRight), keepClear);
}

void PendingKeysView::Draw(SDL_Renderer* renderer, const std::span<const Rect> keepClear) const {
    if (!echo) return;
    const Rect at = Area(keepClear);
    Copy(renderer, echo, at.X, at.Y);
}

}  // namespace client
