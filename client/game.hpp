#pragma once
// The client's central record: the window and every texture, both players,
// the code map, the editor keys' state, the typing attack and the link to
// the server. Its methods are spread over game_*.cpp by concern. The rules
// (game_frame, game_normal_mode, game_insert_mode, game_match_events) make
// no SDL call, so tests and a program without a window drive them directly;
// the rest is the windowed shell.
//
// Threads: the client's main thread owns the whole record. The link's own
// thread only posts events.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SDL2/SDL_keycode.h>

#include "client/link.hpp"
#include "client/map_with_code.hpp"
#include "client/pixels.hpp"
#include "client/player.hpp"
#include "client/thecode.hpp"
#include "protocol/messages.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Color;
typedef struct _TTF_Font TTF_Font;

namespace client {

enum GameState : std::int64_t {
    GameStateMainMenu = 0,
    GameStateConnecting = 1,
    GameStateWaiting = 2,
    GameStatePlaying = 3,
};

enum GameMode : std::uint8_t {
    GameModeNormal = 0,
    GameModeInsert = 1,
};

// A key press or release: the only two things the game reads of one.
struct KeyPress {
    SDL_Keycode sym = SDLK_UNKNOWN;
    std::uint16_t mod = KMOD_NONE;
};

inline constexpr std::uint64_t KillLimit = 10;
inline constexpr std::size_t QueuedWords = 5;
inline constexpr std::string_view WordsPath = "data/words.txt";
inline constexpr std::string_view FontPath = "data/font/Share-TechMono.ttf";
inline constexpr std::string_view MapPicturePath = "data/map.png";

// Log lines of the match.
inline constexpr std::string_view TargetedLine = "targeted other player";
inline constexpr std::string_view NoTargetLine = "no target";
inline constexpr std::string_view StartGameLine = "Event: Start game";
inline constexpr std::string_view GameEndLine = "Event: Game end";
inline constexpr std::string_view NoLineFeedInWords = "data/words.txt holds no line feed, so it offers no word";

// A texture the game owns, destroyed when replaced.
using TexturePtr = std::shared_ptr<SDL_Texture>;

// A rendered text and its size in pixels.
struct TextTexture {
    TexturePtr texture;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class Game {
public:
    // ---- Entry (windowed program) ----
    void MainMenu();
    void Connect(const std::string& address);

    // ---- Rules: one frame and its input, without a window ----

    // Updates both players by `deltaTime` ms and places the camera after the
    // local player's update.
    void updatePlayers(float deltaTime);
    // Creates whatever of the match does not exist yet: the players from the
    // start record and the code map. `loadSprite` gives each player its picture.
    void createMissingPlayers(const std::function<SpriteTexture(const std::string&)>& loadSprite);
    // A frame of a player that is not drawn: places the flash squares as
    // drawing would.
    void placeFlashesUndrawn();

    // A key press during the running match (neither end screen nor menu).
    void handlePlayingKeyDown(const KeyPress& key);
    bool handleNavigationCommands(const KeyPress& key);
    void handleKeyUp(const KeyPress& key);

    void setTarget(Target* target);
    std::string randomTargetWord();
    std::int64_t randomDamageAmount();
    void updateCurrentTargetWords();
    void handleInsertMode(const KeyPress& key);
    void handleLocalPlayerDie();

    // A command received from the server, with its record or none.
    void handleUserEvent(protocol::NetworkMessage code, const protocol::Record* record);

    // Leaving to the menu: the link is closed and dropped.
    void leaveToMenu();

    // ---- Fields ----
    LinkPtr client;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool running = false;
    GameState state = GameStateMainMenu;
    std::unique_ptr<Player> localPlayer;
    std::unique_ptr<Player> otherPlayer;
    TexturePtr mapTexture;
    Camera camera;
    std::optional<protocol::MessageGameStart> startMessage;
    std::unique_ptr<TheCode> theCode;
    bool showTheCode = false;
    bool gKeyPressed = false;
    std::string nKeyPressed;
    GameMode mode = GameModeNormal;
    TTF_Font* endScreenFont = nullptr;
    bool showEndScreen = false;
    bool localPlayerWon = false;
    TextTexture winMsgTexture;
    TextTexture loseMsgTexture;
    std::vector<std::string> targetWords;
    TTF_Font* insertModeFont = nullptr;
    std::string currentWord;
    TextTexture currentWordTexture;
    Target* currentTarget = nullptr;
    std::vector<std::string> currentTargetWords;
    TextTexture currentTargetWordsTexture;
    TextTexture nameTexture;
    TextTexture waitTexture;
    TextTexture menuStartTexture;
    TextTexture menuQuitTexture;
    TTF_Font* menuItemFont = nullptr;
    std::int64_t selectedMenuItem = 0;

    // The map with the code text over it, for frames that show the code.
    MapWithCode mapWithCode;
    // The typed text or the queue changed since they were last rendered.
    bool currentWordChanged = true;
    bool currentTargetWordsChanged = false;

    // ---- Windowed shell ----
    void run();
    // Starts SDL and opens the full-screen window and its renderer.
    void openWindow();
    // Opens the three fonts and makes the fixed texts, once the renderer exists.
    void createTexts();
    void frame(std::uint32_t deltaTicks);
    // Clears the canvas and draws the screen of the current state.
    void render();
    void handleInput();
    void handleKeyDown(const KeyPress& key);
    void handleMenuKeyDown(const KeyPress& key);
    void toggleMenuSelection();
    void startFromConfig();
    void draw();
    void drawPlaying();
    void drawCentred(const TextTexture& text);
    void drawInsertMode();
    void updateCurrentWordTexture();
    void updateCurrentTargetWordsTexture();
    void createWinLoseTextures();
    void createMenu();
    void shutdown();

    void startMatch(const protocol::MessageGameStart& start);
    void kill();
    void showEnd(bool won);
    void motionTo(float x, float y);
    void step(bool& latch, float dx, float dy, protocol::NetworkMessage command);
};

// Replaces the texture in `slot` with a rendering of `text`; a failure leaves
// the slot empty and the size 0×0.
void updateFontTexture(SDL_Renderer* renderer, std::string_view text, TTF_Font* font, TextTexture& slot,
                       const SDL_Color& color);

// The game's font at `points`; the client aborts when it cannot be opened.
TTF_Font* OpenFontOrAbort(int points);

}  // namespace client
