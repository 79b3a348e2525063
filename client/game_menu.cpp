// The fixed screen texts and the title menu: Start reads the server host
// from config.txt and dials it; Quit ends the game.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "client/abort.hpp"
#include "client/data_files.hpp"
#include "client/game.hpp"
#include "client/screen_texts.hpp"
#include "protocol/log.hpp"

namespace client {
namespace {

constexpr SDL_Color White{255, 255, 255, 255};

}  // namespace

void Game::createWinLoseTextures() {
    updateFontTexture(renderer, WonText, endScreenFont, winMsgTexture, White);
    updateFontTexture(renderer, LostText, endScreenFont, loseMsgTexture, White);
}

void Game::createMenu() {
    TTF_Font* headlineFont = OpenFontOrAbort(120);
    TTF_Font* waitFont = OpenFontOrAbort(38);
    updateFontTexture(renderer, NameText, headlineFont, nameTexture, White);
    updateFontTexture(renderer, WaitText, waitFont, waitTexture, White);
    updateFontTexture(renderer, StartSelected, menuItemFont, menuStartTexture, White);
    updateFontTexture(renderer, QuitPlain, menuItemFont, menuQuitTexture, White);
    TTF_CloseFont(waitFont);
    TTF_CloseFont(headlineFont);
}

// Both arrow keys toggle, whatever their direction.
void Game::toggleMenuSelection() {
    const bool startSelected = selectedMenuItem != 0;
    selectedMenuItem = startSelected ? 0 : 1;
    updateFontTexture(renderer, startSelected ? StartSelected : StartPlain, menuItemFont, menuStartTexture, White);
    updateFontTexture(renderer, startSelected ? QuitPlain : QuitSelected, menuItemFont, menuQuitTexture, White);
}

void Game::handleMenuKeyDown(const KeyPress& key) {
    switch (key.sym) {
    case SDLK_UP:
    case SDLK_DOWN: toggleMenuSelection(); return;
    case SDLK_RETURN:
        if (selectedMenuItem != 0) {
            running = false;
        } else {
            startFromConfig();
        }
        return;
    default: return;
    }
}

// config.txt is read afresh on every Start.
void Game::startFromConfig() {
    const FileContent config = ReadWholeFile(std::string(ConfigPath));
    if (config.Error) logging::Fatalf("{}\n", *config.Error);
    Connect(TrimConfig(config.Bytes));
}

}  // namespace client
