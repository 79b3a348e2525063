#pragma once
// The game program's shell: the window and its renderer, the screens, the
// link to the server, and the frame loop that ties them together: input
// (keys, and the commands the link received), then the rules' update, then
// drawing. The rules live in the session (client/core/session), drawing in
// the views (client/view).
//
// Threads: the client's main thread owns the whole shell. A link's thread
// only pushes what it receives into the inbox and wakes the loop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/match/key_press.hpp"
#include "client/core/session/session.hpp"
#include "client/core/watch/watch_session.hpp"
#include "client/history/history_keeper.hpp"
#include "client/link/inbox.hpp"
#include "client/link/server_link.hpp"
#include "client/shell/menu.hpp"
#include "client/shell/replay_list.hpp"
#include "client/view/fonts.hpp"
#include "client/view/drill_view.hpp"
#include "client/view/match_view.hpp"
#include "client/view/playback_view.hpp"
#include "client/view/progress_view.hpp"
#include "client/view/replays_view.hpp"
#include "client/view/screens_view.hpp"
#include "client/view/watch_view.hpp"

struct SDL_Window;
struct SDL_Renderer;

namespace client {

// "Could not reach the server HOST: ERROR", once a dial has given up.
inline constexpr std::string_view UnreachableFormat = "Could not reach the server {}: {}";

class Game {
public:
    // `code` is the code map of every match; none reads data/map.txt when
    // the first match starts. `seed` seeds the draws of the rules.
    explicit Game(std::shared_ptr<const TheCode> code = nullptr, std::uint64_t seed = 0);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Keeps every match played to its end or left, with its recording, in
    // the history at `path`, and shows the
    // player's progress from it while it waits for a match.
    void KeepHistoryIn(const std::filesystem::path& path);

    // The title menu, in a window.
    void MainMenu();
    // A practice round, in a window; leaving it leads to the menu.
    void Practice();
    // Plays `recording` back in a window; leaving it ends the game.
    void Replay(std::shared_ptr<const MatchRecording> recording, CoachStops stops);
    // Dials `address` and waits there for a match. From the command line,
    // before any window: on success the window opens, on failure the call
    // returns. From the menu's Start: the loop runs on and shows the
    // connecting screen while the dial goes on, and Escape cancels it.
    // Either way a server that does not answer within the dial's limit is
    // given up with a log line.
    void Connect(const std::string& address);
    // Dials `address`'s watch port and shows its running matches; a picked
    // one plays until Escape goes back to the list, and Escape on the list
    // ends the watching: back to the menu when it began there, else out.
    void Watch(const std::string& address, std::uint16_t port = protocol::WatchPort);
    // The watching under way, or none.
    const WatchSession* Watching() const { return watching.get(); }
    WatchView& ViewOfWatching() { return watchView; }

    // How long a dial may wait for the server (DialLimit unless a test
    // shortens it).
    void SetDialLimit(std::chrono::milliseconds limit);

    // Opens the window and runs frames until the game is left. Returns at
    // once while it already runs.
    void run();

    // The pieces of run, for frames driven from outside: the tests, on a
    // renderer that draws into a surface, and the frame benchmark.
    void openWindow();
    // Runs on `renderer` (none: nothing is drawn) rather than a window's.
    void UseRenderer(SDL_Renderer* renderer);
    void createTexts();
    void frame(std::uint32_t deltaTicks);
    void handleInput();
    void handleKeyDown(const KeyPress& key);
    // Clears the canvas and draws the screen of the current state.
    void render();
    // Every SDL object goes, then SDL2_ttf and SDL2 shut down.
    void shutdown();

    // Starts a practice round of twenty targets, their focus drawn from the
    // history.
    void startDrill();
    // The Replays list, read afresh from the history.
    void showReplays();

    bool Running() const { return running; }
    // A dial is under way.
    bool Dialling() const { return dialing != nullptr; }
    DrillView& ViewOfDrill() { return drillView; }
    Session& CurrentSession() { return session; }
    const Session& CurrentSession() const { return session; }
    const Menu& TitleMenu() const { return menu; }
    const ReplayList& Replays() const { return replayList; }
    PlaybackView& ViewOfPlayback() { return playbackView; }
    MatchView& ViewOfMatch() { return matchView; }
    const Fonts& GameFonts() const { return fonts; }
    SDL_Renderer* Renderer() const { return renderer; }
    // Where the links of this game leave what they receive.
    const std::shared_ptr<Inbox>& Received() const { return inbox; }

private:
    void handleMenuKeyDown(const KeyPress& key);
    void handleReplaysKeyDown(const KeyPress& key);
    void handleWatchKeyDown(const KeyPress& key);
    void takeWatchDial();
    void stopWatching();
    void renderWatching();
    static std::string ConfiguredHost();
    void handleReceived();
    void takeDialOutcome();
    bool animating() const;
    bool waitForChange();
    void drawProgress();

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool running = false;
    bool vsync = false;  // the renderer waits for the display's refresh
    std::shared_ptr<Inbox> inbox;
    std::shared_ptr<Inbox> watchInbox;  // a viewer's link's, large enough for a whole catch-up
    Session session;
    Menu menu;
    Fonts fonts;
    MatchView matchView;
    ScreensView screensView;
    ProgressView progressView;
    DrillView drillView;
    PlaybackView playbackView;
    ReplaysView replaysView;
    ReplayList replayList;
    std::filesystem::path historyPath;
    bool quitAfterPlayback = false;  // a playback from the command line
    std::unique_ptr<HistoryKeeper> history;
    std::shared_ptr<const HistoryProgress> shownProgress;  // what the progress view was prepared with
    std::chrono::milliseconds dialLimit = DialLimit;
    std::string dialledHost;
    std::unique_ptr<Dialing> dialing;  // the dial under way, or none
    // Watching, apart from playing: the viewer, its dial, what the list
    // selects, whether the code shows, and a number for each match shown.
    std::unique_ptr<WatchSession> watching;
    std::unique_ptr<Dialing> watchDialing;
    WatchView watchView;
    std::vector<ReceivedCommand> watchReceived;
    std::size_t watchSelected = 0;
    bool watchShowsCode = false;
    bool watchFromMenu = false;
    std::int64_t watchedId = 0;
    std::uint64_t watchedMatches = 0;
};

}  // namespace client
