// Normal mode: the editor's commands. Steps move one cell; motions jump
// along the code text; every move is a teleport of the local player that the
// opponent's client replays from the command sent here.

#include <charconv>

#include "client/game.hpp"
#include "protocol/log.hpp"

namespace client {
namespace {

bool Shifted(const KeyPress& key) {
    return (key.mod & (KMOD_LSHIFT | KMOD_RSHIFT)) != 0;
}

constexpr float Step = CellSize;
constexpr float FirstColumnX = ColumnWidth;                 // sprite against the left edge
constexpr float LastColumnX = MapSize - ColumnWidth;        // sprite against the right edge
constexpr float FirstRowY = CellSize / 2;                   // centre of text row 1
constexpr float LastRowY = MapSize - CellSize / 2;          // centre of text row 20
constexpr std::int64_t LineCount = MapSize / CellSize;

// The count as a line number, or nothing when it is out of range.
std::optional<std::int64_t> CountedLine(const std::string& count) {
    std::int64_t line = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), line);
    // The whole text must parse and fit: "12" gives 12, while "21" on a map of 20 rows and a
    // number too long for 64 bits give nothing.
    if (error != std::errc() || end != count.data() + count.size() || line < 1 || line > LineCount) return std::nullopt;
    return line;
}

}  // namespace

void Game::handlePlayingKeyDown(const KeyPress& key) {
    // After startMatch the players do not exist until the next frame makes them. This check also
    // covers handleNavigationCommands, step and motionTo, which use localPlayer unchecked.
    if (!localPlayer) return;
    if (mode == GameModeInsert) {
        if (key.sym == SDLK_ESCAPE) {
            // Escape here leaves typing but keeps the target, its queue and the typed text; in
            // normal mode the same key leaves the match.
            mode = GameModeNormal;
        } else {
            handleInsertMode(key);
        }
        return;
    }
    switch (key.sym) {
    case SDLK_i:
    case SDLK_INSERT: mode = GameModeInsert; return;
    case SDLK_ESCAPE: leaveToMenu(); return;
    case SDLK_F12: localPlayer->TakeDamage(FullHealth, client); return;
    case SDLK_F1: showTheCode = !showTheCode; return;
    case SDLK_n: {
        // The null and alive tests run before the lambda dereferences the opponent. The
        // comparisons are strict, so a position exactly on the view's edge is out of view.
        const bool inView = otherPlayer && otherPlayer->IsAlive() && [&] {
            const std::int32_t x = ToPixel(otherPlayer->Position.X);
            const std::int32_t y = ToPixel(otherPlayer->Position.Y);
            return camera.X < x && x < camera.X + camera.W && camera.Y < y && y < camera.Y + camera.H;
        }();
        setTarget(inView ? otherPlayer.get() : nullptr);
        logging::Print(inView ? TargetedLine : NoTargetLine);
        return;
    }
    default: break;
    }
    // h and l are motions with Shift and steps without, so navigation looks first and returns
    // false for the plain keys.
    if (handleNavigationCommands(key)) return;

    Player& player = *localPlayer;
    switch (key.sym) {
    case SDLK_h:
    case SDLK_LEFT: step(player.Direction.Left, -Step, 0, protocol::MsgMoveLeft); return;
    case SDLK_j:
    case SDLK_DOWN: step(player.Direction.Down, 0, Step, protocol::MsgMoveDown); return;
    case SDLK_k:
    case SDLK_UP: step(player.Direction.Up, 0, -Step, protocol::MsgMoveUp); return;
    case SDLK_l:
    case SDLK_RIGHT: step(player.Direction.Right, Step, 0, protocol::MsgMoveRight); return;
    default: return;
    }
}

// A held step key steps once: its latch stays set until the key is released.
void Game::step(bool& latch, const float dx, const float dy, const protocol::NetworkMessage command) {
    Player& player = *localPlayer;
    if (player.teleporting || latch) return;
    // Set before the attempt, so a refused step uses up the press as well. A press during a
    // teleport returns above with the latch untouched, so key repeat can still step afterwards.
    latch = true;
    if (!player.StartTeleport(player.Position.X + dx, player.Position.Y + dy)) return;
    // The opponent's client adds the same one-cell offset to its own copy, so a step that did not
    // start must not be sent, or the positions would drift apart.
    Send(client, command);
    setTarget(nullptr);
}

// Returns true when the key was used up, even by a count digit or a first g that moves nothing.
bool Game::handleNavigationCommands(const KeyPress& key) {
    const Player& player = *localPlayer;
    const float x = player.Position.X;
    const float y = player.Position.Y;
    const bool shifted = Shifted(key);

    const auto appendDigit = [&](const char digit) {
        nKeyPressed.push_back(digit);
        gKeyPressed = false;
        return true;
    };
    const auto motion = [&](const float toX, const float toY) {
        motionTo(toX, toY);
        return true;
    };

    switch (key.sym) {
    case SDLK_0:
        // Zero is a digit only inside a count: 1 then 0 gives "10", while 0 alone jumps to the
        // first column.
        if (!nKeyPressed.empty()) return appendDigit('0');
        return motion(FirstColumnX, y);
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_5:
    case SDLK_6:
    case SDLK_7:
    case SDLK_8:
    case SDLK_9: return appendDigit(static_cast<char>(key.sym));
    case SDLK_4:
        if ((key.mod & (KMOD_LSHIFT | KMOD_RALT)) == 0) return appendDigit('4');
        return motion(LastColumnX, y);
    case SDLK_DOLLAR: return motion(LastColumnX, y);
    case SDLK_g:
        if (!shifted) {
            if (!gKeyPressed) {
                gKeyPressed = true;
                // The first g clears the count, so 5, g, g goes to row 1; a count works with
                // Shift+g.
                nKeyPressed.clear();
                return true;
            }
            gKeyPressed = false;
            return motion(x, FirstRowY);
        }
        if (nKeyPressed.empty()) return motion(x, LastRowY);
        if (const auto line = CountedLine(nKeyPressed)) {
            nKeyPressed.clear();
            return motion(x, static_cast<float>(*line * CellSize - CellSize / 2));
        }
        return false;
    case SDLK_h:
        if (!shifted) return false;
        return motion(x, static_cast<float>(findYPosInCode(camera.Y) + CellSize / 2));
    case SDLK_m:
        if (!shifted) return false;
        return motion(x, static_cast<float>(findYPosInCode(camera.Y + camera.H / 2) - CellSize / 2));
    case SDLK_l:
        if (!shifted) return false;
        return motion(x, static_cast<float>(findYPosInCode(camera.Y + camera.H) - CellSize / 2));
    // Before the code map exists x stays as it is, but motionTo still runs, dropping the target
    // and sending a teleport.
    case SDLK_w: return motion(theCode ? theCode->NextWordAtBeginningMapPosition(x, y) : x, y);
    case SDLK_b: return motion(theCode ? theCode->PreviousWordAtBeginningMapPosition(x, y) : x, y);
    case SDLK_e: return motion(theCode ? theCode->NextWordAtEndMapPosition(x, y) : x, y);
    default: return false;
    }
}

// A motion drops the target and announces where the player is bound, whether
// or not its teleport could start.
void Game::motionTo(const float x, const float y) {
    localPlayer->StartTeleport(x, y);
    setTarget(nullptr);
    // Absolute coordinates go out, unlike step's relative commands, so the opponent's client need
    // not agree on the starting point.
    const Position bound = localPlayer->TeleportPosition;
    Send(client, protocol::MsgTeleport, protocol::MessagePlayerTeleport{bound.X, bound.Y});
    gKeyPressed = false;
    nKeyPressed.clear();
}

// Runs in insert mode and on the end screen too, so a step key released there does not stay
// latched.
void Game::handleKeyUp(const KeyPress& key) {
    if (state != GameStatePlaying || !localPlayer) return;
    PlayerDirection& held = localPlayer->Direction;
    switch (key.sym) {
    case SDLK_h:
    case SDLK_LEFT: held.Left = false; return;
    case SDLK_j:
    case SDLK_DOWN: held.Down = false; return;
    case SDLK_k:
    case SDLK_UP: held.Up = false; return;
    case SDLK_l:
    case SDLK_RIGHT: held.Right = false; return;
    default: return;
    }
}

}  // namespace client
