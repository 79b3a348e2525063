// The window and the frame loop. No frame-rate cap: the renderer has no
// vertical sync and all motion is scaled by the frame's elapsed time.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>

#include "client/abort.hpp"
#include "client/game.hpp"
#include "client/game_events.hpp"
#include "client/random.hpp"

namespace client {
namespace {
constexpr std::string_view WindowTitle = "Vellastrine";
}

void Game::run() {
    // A call made while the loop is already going returns here, so the window and the texts are
    // not set up a second time.
    if (running) return;
    running = true;
    SeedRandom(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count()));
    // The order matters: openWindow starts SDL and SDL2_ttf and makes the renderer, and a font
    // cannot be opened before TTF_Init has run.
    openWindow();
    createTexts();

    // Read after the setup, so the time spent opening the window and the fonts does not count as
    // motion in the first frame.
    std::uint32_t previous = SDL_GetTicks();
    while (running) {
        const std::uint32_t now = SDL_GetTicks();
        // For example, from 4294967290 to 10 the subtraction gives 16 milliseconds.
        frame(now - previous);  // unsigned: a wrapped counter still gives the true difference
        previous = now;
    }
    shutdown();
}

void Game::openWindow() {
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
             SDL_INIT_GAMECONTROLLER);
    TTF_Init();
    window = SDL_CreateWindow(std::string(WindowTitle).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 0,
                              0, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window == nullptr) Abort(SDL_GetError());
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) Abort(SDL_GetError());
    // Drawing uses canvas coordinates from here on; SDL scales them to whatever size the desktop
    // has.
    SDL_RenderSetLogicalSize(renderer, CanvasWidth, CanvasHeight);
}

void Game::createTexts() {
    insertModeFont = OpenFontOrAbort(16);
    endScreenFont = OpenFontOrAbort(70);
    menuItemFont = OpenFontOrAbort(60);
    createWinLoseTextures();
    createMenu();
}

void Game::frame(const std::uint32_t deltaTicks) {
    handleInput();
    // The state is read after the input, so a change made there counts in this same frame. In
    // other states the players stand still, but the frame is still drawn.
    if (state == GameStatePlaying) updatePlayers(static_cast<float>(deltaTicks));
    render();
    SDL_RenderPresent(renderer);
}

void Game::render() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    draw();
}

// Every SDL object goes before SDL2_ttf and SDL2 shut down.
void Game::shutdown() {
    DropQueuedCommands();
    localPlayer.reset();
    otherPlayer.reset();
    currentTarget = nullptr;
    theCode.reset();
    // Textures go while their renderer still exists: SDL_DestroyRenderer frees the textures that
    // belong to it, so destroying one afterwards would touch freed memory.
    mapTexture.reset();
    mapWithCode = MapWithCode{};
    for (TextTexture* text : {&winMsgTexture, &loseMsgTexture, &currentWordTexture, &currentTargetWordsTexture,
                              &nameTexture, &waitTexture, &menuStartTexture, &menuQuitTexture}) {
        *text = TextTexture{};
    }
    for (TTF_Font** font : {&insertModeFont, &endScreenFont, &menuItemFont}) {
        TTF_CloseFont(*font);
        *font = nullptr;
    }
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    TTF_Quit();
    SDL_Quit();
}

}  // namespace client
