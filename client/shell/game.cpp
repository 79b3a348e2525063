// The window and the frame loop. No frame-rate cap: the renderer has no
// vertical sync and all motion is scaled by the frame's elapsed time.

#include "client/shell/game.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>

#include "client/core/data_files.hpp"
#include "client/link/server_link.hpp"
#include "client/view/abort.hpp"
#include "protocol/log.hpp"

namespace client {
namespace {

constexpr std::string_view WindowTitle = "Vellastrine";

// A command waits in the inbox: a loop waiting for events wakes up.
void WakeTheLoop() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

KeyPress KeyOf(const SDL_KeyboardEvent& event) {
    return KeyPress{event.keysym.sym, event.keysym.mod, event.repeat != 0};
}

}  // namespace

Game::Game(std::shared_ptr<const TheCode> code, const std::uint64_t seed)
    : inbox(std::make_shared<Inbox>(WakeTheLoop)), session(std::move(code), std::make_shared<WordList>(), seed) {}

void Game::KeepHistoryIn(const std::filesystem::path& path) {
    history = std::make_unique<HistoryKeeper>(path);
    session.OnMatchEnd = [this](const MatchReport& report) {
        history->Save(report, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    };
}

void Game::MainMenu() {
    session.leaveToMenu();
    run();
}

void Game::Practice() {
    startDrill();
    run();
}

void Game::startDrill() {
    static const auto noHistory = std::make_shared<const HistoryProgress>();
    const auto progress = history ? history->CurrentProgress() : noHistory;
    const auto seed = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 random(seed);
    drill = std::make_unique<Drill>(session.CodeMap(), session.CodePar(),
                                    PlanRound(progress->Motions, DrillTargets, random), seed);
    ++drillsStarted;
    drill->OnRoundEnd = [this](const RoundReport& report) {
        if (history) history->Save(report, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    };
}

// The dial blocks the main thread: no frame is drawn until it is over.
void Game::Connect(const std::string& address) {
    session.Connecting();
    // SDL's event queue must be ready before the link's thread can wake it:
    // a server may start the match the moment the dial succeeds.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    LinkPtr link = Dial(address, Inbox::DeliverTo(inbox));
    if (!link) return;
    session.Connected(std::move(link));
    run();
}

void Game::run() {
    if (running) return;
    running = true;
    openWindow();
    createTexts();

    std::uint32_t previous = SDL_GetTicks();
    while (running) {
        const std::uint32_t now = SDL_GetTicks();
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
    // Normal mode reads the finds and their character from the text a key
    // types, whatever the keyboard's layout.
    SDL_StartTextInput();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) Abort(SDL_GetError());
    SDL_RenderSetLogicalSize(renderer, CanvasWidth, CanvasHeight);
}

void Game::UseRenderer(SDL_Renderer* renderer_) {
    renderer = renderer_;
    running = true;
}

void Game::createTexts() {
    fonts = Fonts::Open();
    matchView.createWinLoseTextures(renderer, fonts.endScreenFont.get());
    matchView.createCueTexts(renderer, fonts);
    screensView.createMenu(renderer, fonts.menuItemFont.get());
    screensView.createConnectionLostText(renderer, fonts.endScreenFont.get());
    screensView.createKeyList(renderer, fonts.reportFont.get());
}

void Game::frame(const std::uint32_t deltaTicks) {
    handleInput();
    session.Update(static_cast<float>(deltaTicks));
    if (drill) drill->Update(static_cast<float>(deltaTicks));
    render();
    SDL_RenderPresent(renderer);
}

void Game::handleInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT: running = false; break;
        case SDL_KEYDOWN: handleKeyDown(KeyOf(event.key)); break;
        case SDL_KEYUP:
            if (drill) {
                drill->handleKeyUp(KeyOf(event.key));
            } else {
                session.handleKeyUp(KeyOf(event.key));
            }
            break;
        case SDL_TEXTINPUT:
            if (drill) {
                drill->handleTextInput(event.text.text);
            } else {
                session.handleTextInput(event.text.text);
            }
            break;
        case SDL_USEREVENT: handleReceived(); break;
        default: break;
        }
    }
    // What arrived after the last wake-up, or whose wake-up SDL refused.
    handleReceived();
}

void Game::handleReceived() {
    session.TakeReceived(*inbox);
}

void Game::handleKeyDown(const KeyPress& key) {
    if (drill) {
        handleDrillKeyDown(key);
    } else if (session.State() == GameStateMainMenu) {
        handleMenuKeyDown(key);
    } else {
        session.handleKeyDown(key);
    }
}

void Game::handleMenuKeyDown(const KeyPress& key) {
    switch (menu.handleMenuKeyDown(key)) {
    case Menu::Choice::Quit: running = false; return;
    case Menu::Choice::Start: startFromConfig(); return;
    case Menu::Choice::Drill: startDrill(); return;
    case Menu::Choice::None: return;
    }
}

// Escape leaves the round at any time, but for one that cancels a find.
void Game::handleDrillKeyDown(const KeyPress& key) {
    if (key.sym == SDLK_ESCAPE && !drill->Keys().FindPending()) {
        drill.reset();
        return;
    }
    drill->handleKeyDown(key);
}

// config.txt is read afresh on every Start.
void Game::startFromConfig() {
    const FileContent config = ReadWholeFile(std::string(ConfigPath));
    if (config.Error) logging::Fatalf("{}\n", *config.Error);
    Connect(TrimConfig(config.Bytes));
}

void Game::render() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (drill) {
        drillView.Prepare(renderer, fonts, *drill, drillsStarted);
        drillView.Draw(renderer, *drill);
        return;
    }
    switch (session.State()) {
    case GameStateMainMenu:
        screensView.Prepare(renderer, fonts.menuItemFont.get(), menu.SelectedMenuItem());
        screensView.DrawMenu(renderer);
        return;
    case GameStateConnecting:
    case GameStateWaiting:
        if (session.ConnectionLost()) {
            screensView.DrawConnectionLost(renderer);
            return;
        }
        screensView.DrawWaiting(renderer);
        if (session.State() == GameStateWaiting) {
            drawProgress();
            screensView.DrawKeyList(renderer);
        }
        return;
    case GameStatePlaying: {
        const Match& match = *session.CurrentMatch();
        matchView.Prepare(renderer, fonts, match, session.MatchesStarted());
        matchView.Draw(renderer, match);
        if (session.ConnectionLost()) screensView.DrawConnectionLost(renderer);
        return;
    }
    }
}

// The progress as the history last published it; laid out again only when
// the history has published a new one.
void Game::drawProgress() {
    static const auto none = std::make_shared<const HistoryProgress>();
    const std::shared_ptr<const HistoryProgress> progress = history ? history->CurrentProgress() : none;
    if (progress != shownProgress) {
        progressView.Prepare(renderer, fonts.insertModeFont.get(), fonts.reportFont.get(), *progress);
        shownProgress = progress;
    }
    progressView.Draw(renderer);
}

void Game::shutdown() {
    drill.reset();
    drillView = DrillView{};
    matchView = MatchView{};
    screensView = ScreensView{};
    progressView = ProgressView{};
    shownProgress.reset();
    fonts = Fonts{};
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    TTF_Quit();
    SDL_Quit();
}

}  // namespace client
