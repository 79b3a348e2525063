// The window and the frame loop. A match and a drill draw at the display's
// refresh: the renderer's vertical sync where it has one, else a cap of
// FrameCap frames a second; all motion is scaled by the frame's elapsed
// time. The screens that do not animate draw when something changes and
// otherwise sleep until an event wakes the loop.

#include "client/shell/game.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <thread>

#include "client/core/match/data_files.hpp"
#include "client/core/replay/replay_file.hpp"
#include "client/link/server_link.hpp"
#include "client/shell/replay_source.hpp"
#include "client/view/abort.hpp"
#include "client/view/screen_texts.hpp"
#include "common/log.hpp"

namespace client {
namespace {

constexpr std::string_view WindowTitle = "Vellastrine";

// Without vertical sync, a frame of a match or a drill takes at least this
// long: no display needs more frames, and the rest would only burn a core.
constexpr int FrameCap = 144;
// A screen that does not animate still looks this often for what brings no
// event: progress the history published.
constexpr int IdleCheckMs = 250;

// A command waits in the inbox, or a dial is over: a loop waiting for events
// wakes up.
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
    : inbox(std::make_shared<Inbox>(WakeTheLoop)), watchInbox(std::make_shared<Inbox>(WakeTheLoop, WatchInboxCapacity)),
      session(std::move(code), std::make_shared<WordList>(), seed) {}

void Game::KeepHistoryIn(const std::filesystem::path& path) {
    history = std::make_unique<HistoryKeeper>(path);
    historyPath = path;
    session.OnMatchEnd = [this](const MatchReport& report, std::shared_ptr<const MatchRecording> recording) {
        // The hash of the page every match is played on names it in each replay.
        history->Save(report, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
                      std::move(recording), session.CodeMap()->Hash());
    };
    session.OnRoundEnd = [this](const RoundReport& report) {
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

void Game::Replay(std::shared_ptr<const MatchRecording> recording, const CoachStops stops) {
    session.StartPlayback(std::move(recording), stops, GameStateMainMenu);
    quitAfterPlayback = true;
    run();
}

// A history that cannot be read is said in the log, and the list is empty.
void Game::showReplays() {
    Loaded<std::vector<ReplayListing>> listed;
    if (!historyPath.empty()) listed = RecentReplays(historyPath, ListedReplays);
    if (listed.Error) logging::Print(listed.Error->Text);
    replayList.Show(std::move(listed.Value));
    session.ShowReplays();
}

void Game::startDrill() {
    static const auto noHistory = std::make_shared<const HistoryProgress>();
    const auto progress = history ? history->CurrentProgress() : noHistory;
    const auto seed = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    session.StartDrill(progress->Motions, seed);
}

// The dial runs on the links' thread. In the running loop the connecting
// screen shows meanwhile and Escape cancels it; from the command line there
// is no window yet to keep alive, so the call waits for it.
void Game::Connect(const std::string& address) {
    session.Connecting();
    // SDL's event queue must be ready before the link's thread can wake it:
    // a server may start the match the moment the dial succeeds.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    dialledHost = address;
    dialing = StartDial(address, Inbox::DeliverTo(inbox), dialLimit, WakeTheLoop);
    if (running) return;
    dialing->Wait();
    takeDialOutcome();
    if (session.State() == GameStateWaiting) run();
}

void Game::Watch(const std::string& address, const std::uint16_t port) {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    watchFromMenu = running;
    watching = std::make_unique<WatchSession>(session.CodeMap());
    watchSelected = 0;
    watchShowsCode = false;
    dialledHost = address;
    watchDialing = StartWatchDial(address, port, Inbox::DeliverTo(watchInbox), dialLimit, WakeTheLoop);
    run();
}

// A dial that fails leaves the list saying the server is lost.
void Game::takeWatchDial() {
    if (!watchDialing) return;
    const std::optional<Dialing::Outcome> outcome = watchDialing->Result();
    if (!outcome) return;
    watchDialing.reset();
    if (outcome->Link) {
        watching->SetLink(outcome->Link);
        return;
    }
    logging::Printf(UnreachableFormat, dialledHost, outcome->Error);
    watching->Receive(ReceivedCommand{.Ended = true});
}

// What the closed link left in the inbox goes with it: a catch-up's worth
// would otherwise wait there until the next watching.
void Game::stopWatching() {
    if (watching->Link()) watching->Link()->Close();
    watchDialing.reset();
    watching.reset();
    watchInbox->Take(nullptr, watchReceived);
    std::vector<ReceivedCommand>().swap(watchReceived);
    if (!watchFromMenu) running = false;
}

void Game::SetDialLimit(const std::chrono::milliseconds limit) { dialLimit = limit; }

// A dial left for the menu is cancelled. A server that refuses at once
// leaves the connecting screen up until Escape; one that does not answer
// within the limit is said to be out of reach, on the screen and in the log.
void Game::takeDialOutcome() {
    if (!dialing) return;
    if (session.State() != GameStateConnecting) {
        dialing.reset();
        return;
    }
    const std::optional<Dialing::Outcome> outcome = dialing->Result();
    if (!outcome) return;
    dialing.reset();
    if (outcome->Link) {
        session.Connected(outcome->Link);
    } else if (outcome->GaveUp) {
        logging::Printf(UnreachableFormat, dialledHost, outcome->Error);
        session.ServerUnreachable();
    }
}

void Game::run() {
    if (running) return;
    running = true;
    openWindow();
    createTexts();

    std::uint32_t previous = SDL_GetTicks();
    bool drawn = false;
    while (running) {
        const bool animated = animating();
        if (!animated && drawn) {
            if (!waitForChange()) continue;
            previous = SDL_GetTicks();  // the time spent asleep is no frame's
        }
        const auto started = std::chrono::steady_clock::now();
        const std::uint32_t now = SDL_GetTicks();
        frame(now - previous);  // unsigned: a wrapped counter still gives the true difference
        previous = now;
        drawn = true;
        if (animated && !vsync) std::this_thread::sleep_until(started + std::chrono::microseconds(1000000 / FrameCap));
    }
    shutdown();
}

// A match being played, a drill under way, and the last moves of a match
// beneath its end text; every other screen changes only on an event.
bool Game::animating() const {
    if (watching) return watching->Match() != nullptr;
    if (session.State() == GameStateDrill) return !session.CurrentDrill()->Finished();
    if (session.State() == GameStatePlayback) {
        const Playback& playback = *session.CurrentPlayback();
        return playback.Hold() || (!playback.Paused() && !playback.Driver().AtEnd());
    }
    if (session.State() != GameStatePlaying) return false;
    const Match& match = *session.CurrentMatch();
    if (!match.ShowEndScreen() && !session.ConnectionLost()) return true;
    return match.LocalPlayer().Flashing() || !match.LocalPlayer().IsAlive() || match.OtherPlayer().Flashing();
}

// Sleeps until an event comes, or a change that brings none: the waiting
// screen's progress, which the history publishes from its own thread. Says
// whether there is anything to draw.
bool Game::waitForChange() {
    if (SDL_WaitEventTimeout(nullptr, IdleCheckMs) == 1) return true;
    if (dialing && dialing->Result()) return true;
    const bool waitingShown = session.State() == GameStateWaiting && !session.ConnectionLost();
    return waitingShown && history && history->CurrentProgress() != shownProgress;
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
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) Abort(SDL_GetError());
    SDL_RendererInfo info{};
    vsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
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
    screensView.createUnreachableText(renderer, fonts.endScreenFont.get());
    screensView.createKeyList(renderer, fonts.reportFont.get());
    playbackView.createTexts(renderer, fonts);
}

void Game::frame(const std::uint32_t deltaTicks) {
    handleInput();
    if (quitAfterPlayback && session.State() != GameStatePlayback) running = false;
    if (watching) {
        watching->Update(static_cast<float>(deltaTicks));
    } else {
        session.Update(static_cast<float>(deltaTicks));
    }
    render();
    SDL_RenderPresent(renderer);
}

void Game::handleInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT: running = false; break;
        case SDL_KEYDOWN: handleKeyDown(KeyOf(event.key)); break;
        case SDL_KEYUP: session.handleKeyUp(KeyOf(event.key)); break;
        case SDL_TEXTINPUT: session.handleTextInput(event.text.text); break;
        case SDL_USEREVENT: handleReceived(); break;
        default: break;
        }
    }
    // What arrived after the last wake-up, or whose wake-up SDL refused.
    handleReceived();
}

// The dial's outcome first: a server may start the match the moment the
// dial succeeds, and the inbox keeps only the current link's commands, so
// the start must not be taken before its link is.
void Game::handleReceived() {
    if (!watching) {
        takeDialOutcome();
        session.TakeReceived(*inbox);
        return;
    }
    takeWatchDial();
    const bool dropped = watchInbox->Take(watching->Link(), watchReceived);
    for (const ReceivedCommand& received : watchReceived) watching->Receive(received);
    if (dropped) watching->FellBehind();
}

void Game::handleKeyDown(const KeyPress& key) {
    if (watching) {
        handleWatchKeyDown(key);
    } else if (session.State() == GameStateMainMenu) {
        handleMenuKeyDown(key);
    } else if (session.State() == GameStateReplays) {
        handleReplaysKeyDown(key);
    } else {
        session.handleKeyDown(key);
    }
}

void Game::handleMenuKeyDown(const KeyPress& key) {
    switch (menu.handleMenuKeyDown(key)) {
    case Menu::Choice::Quit: running = false; return;
    case Menu::Choice::Start: Connect(ConfiguredHost()); return;
    case Menu::Choice::Drill: startDrill(); return;
    case Menu::Choice::Replays: showReplays(); return;
    case Menu::Choice::Watch: Watch(ConfiguredHost()); return;
    case Menu::Choice::None: return;
    }
}

// A recording that cannot be loaded is said in the log; the list stays.
void Game::handleReplaysKeyDown(const KeyPress& key) {
    switch (replayList.handleKeyDown(key)) {
    case ReplayList::Choice::Back: session.leaveToMenu(); return;
    case ReplayList::Choice::Play: {
        const Loaded<std::shared_ptr<const MatchRecording>> loaded =
            LoadReplay(historyPath, replayList.SelectedListing()->Id, session.CodeMap()->Hash());
        if (loaded.Error) {
            logging::Print(loaded.Error->Text);
            return;
        }
        session.StartPlayback(loaded.Value, CoachStops::Every, GameStateReplays);
        return;
    }
    case ReplayList::Choice::None: return;
    }
}

// On the list: Up and Down choose, Return watches, Escape ends watching. In
// a match: Tab follows the other player, F1 shows the code, Escape goes back
// to the list.
void Game::handleWatchKeyDown(const KeyPress& key) {
    const WatchState state = watching->State();
    if (state == WatchState::Watching || state == WatchState::Ended) {
        if (key.sym == SDLK_TAB) watching->Follow(watching->Match()->Followed() ^ 1U);
        if (key.sym == SDLK_F1) watchShowsCode = !watchShowsCode;
        if (key.sym == SDLK_ESCAPE) watching->BackToList();
        return;
    }
    const std::size_t count = watching->Matches().size();
    switch (key.sym) {
    case SDLK_UP: watchSelected = count == 0 ? 0 : (watchSelected + count - 1) % count; return;
    case SDLK_DOWN: watchSelected = count == 0 ? 0 : (watchSelected + 1) % count; return;
    case SDLK_RETURN:
        if (watchSelected < count && state == WatchState::List) watching->Pick(watching->Matches()[watchSelected].MatchId);
        return;
    case SDLK_ESCAPE: stopWatching(); return;
    default: return;
    }
}

// config.txt is read afresh on every Start and Watch; without it the game
// cannot know where to go, and ends with the reason.
std::string Game::ConfiguredHost() {
    const FileContent config = ReadWholeFile(std::string(ConfigPath));
    if (config.Error) logging::Fatalf("{}\n", *config.Error);
    return TrimConfig(config.Bytes);
}

void Game::render() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (watching) {
        renderWatching();
        return;
    }
    switch (session.State()) {
    case GameStateMainMenu:
        screensView.Prepare(renderer, fonts.menuItemFont.get(), menu.SelectedMenuItem());
        screensView.DrawMenu(renderer);
        return;
    case GameStateConnecting:
    case GameStateWaiting:
        if (session.Unreachable()) {
            screensView.DrawUnreachable(renderer);
            return;
        }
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
        matchView.Prepare(renderer, fonts, match, session.MatchesStarted(), session.Leaving());
        matchView.Draw(renderer, match);
        if (session.ConnectionLost()) screensView.DrawConnectionLost(renderer);
        return;
    }
    case GameStateReplays: {
        std::vector<std::string> lines;
        for (const ReplayListing& listing : replayList.Listings()) lines.push_back(ListingLine(listing));
        const std::size_t selected = lines.empty() ? lines.size() : replayList.Selected();
        if (lines.empty()) lines.emplace_back(NoReplaysText);
        replaysView.Prepare(renderer, fonts, ReplaysPlain, lines, selected);
        replaysView.Draw(renderer);
        return;
    }
    case GameStatePlayback: {
        const Playback& playback = *session.CurrentPlayback();
        playbackView.Prepare(renderer, fonts, playback, session.PlaybacksStarted());
        playbackView.Draw(renderer, playback);
        return;
    }
    case GameStateDrill: {
        const Drill& drill = *session.CurrentDrill();
        drillView.Prepare(renderer, fonts, drill, session.DrillsStarted(), session.Leaving());
        drillView.Draw(renderer, drill);
        return;
    }
    }
}

// The match while one shows, else the list; a list that shrank keeps the
// selection on its last line.
void Game::renderWatching() {
    const DrivenMatch* match = watching->Match();
    const WatchState state = watching->State();
    if (match != nullptr && (state == WatchState::Watching || state == WatchState::Ended)) {
        if (watching->Joined().MatchId != watchedId) {
            watchedId = watching->Joined().MatchId;
            ++watchedMatches;
        }
        watchView.PrepareMatch(renderer, fonts, *watching, watchedMatches);
        watchView.DrawMatch(renderer, *watching, watchShowsCode);
        return;
    }
    const std::size_t count = watching->Matches().size();
    if (count > 0 && watchSelected >= count) watchSelected = count - 1;
    watchView.PrepareList(renderer, fonts, *watching, watchSelected);
    watchView.DrawList(renderer);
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
    dialing.reset();
    watchDialing.reset();
    watchView = WatchView{};
    drillView = DrillView{};
    playbackView = PlaybackView{};
    replaysView = ReplaysView{};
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
