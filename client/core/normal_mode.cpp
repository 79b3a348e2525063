/*
 * Turns normal-mode keys into commands: a step of one cell from the given position, or a motion to
 * a computed one. Digits and a first g are kept in the object between calls and answered as
 * Pending, until a motion uses or drops them. Nothing moves here; Match::run takes the command and
 * starts the teleport. The motion table and the key texts describe the same keys as data.
 */
#include "client/core/normal_mode.hpp"

#include <charconv>
#include <optional>

namespace client {
namespace {

constexpr float Step = CellSize;
constexpr float FirstColumnX = ColumnWidth;           // sprite against the left edge
constexpr float LastColumnX = MapSize - ColumnWidth;  // sprite against the right edge
constexpr float FirstRowY = CellSize / 2;             // centre of text row 1
constexpr float LastRowY = MapSize - CellSize / 2;    // centre of text row 20
constexpr std::int64_t LineCount = MapSize / CellSize;

// The count as a line number, or nothing when it is out of range.
std::optional<std::int64_t> CountedLine(const std::string& count) {
    std::int64_t line = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), line);
    // The whole text must be a number from 1 to LineCount; a count too long for 64 bits comes back
    // as an error and is refused too.
    if (error != std::errc() || end != count.data() + count.size() || line < 1 || line > LineCount) return std::nullopt;
    return line;
}

NormalCommand StepTo(const Motion which, const Position& at, const float dx, const float dy,
                     const protocol::NetworkMessage command, bool PlayerDirection::*latch) {
    // The latch points at the held flag of this direction, which Match::step sets and handleKeyUp
    // clears, so one function serves all four directions.
    return NormalCommand{NormalCommand::Step, which, Position{at.X + dx, at.Y + dy}, command, latch};
}

KeyPress Plain(const SDL_Keycode sym) {
    return KeyPress{sym, KMOD_NONE};
}

KeyPress Shift(const SDL_Keycode sym) {
    return KeyPress{sym, KMOD_LSHIFT};
}

}  // namespace

NormalCommand NormalMode::Read(const KeyPress& key, const Position& at, const Camera& view,
                                        const TheCode& code) {
    // Navigation goes first because h and l have two meanings: with Shift they are view motions,
    // while plain they come back as None and fall through to the steps below.
    if (const NormalCommand command = handleNavigationCommands(key, at, view, code); command.What != NormalCommand::None) {
        return command;
    }
    switch (key.sym) {
    case SDLK_h:
    case SDLK_LEFT: return StepTo(Motion::Left, at, -Step, 0, protocol::MsgMoveLeft, &PlayerDirection::Left);
    case SDLK_j:
    case SDLK_DOWN: return StepTo(Motion::Down, at, 0, Step, protocol::MsgMoveDown, &PlayerDirection::Down);
    case SDLK_k:
    case SDLK_UP: return StepTo(Motion::Up, at, 0, -Step, protocol::MsgMoveUp, &PlayerDirection::Up);
    case SDLK_l:
    case SDLK_RIGHT: return StepTo(Motion::Right, at, Step, 0, protocol::MsgMoveRight, &PlayerDirection::Right);
    default: return {};
    }
}

NormalCommand NormalMode::handleNavigationCommands(const KeyPress& key, const Position& at, const Camera& view,
                                                   const TheCode& code) {
    const float x = at.X;
    const float y = at.Y;
    const bool shifted = Shifted(key);

    switch (key.sym) {
    case SDLK_0:
        // A zero after another digit extends the count, so 1 then 0 makes 10; only a zero on its
        // own goes to the start of the line.
        if (!nKeyPressed.empty()) return appendDigit('0');
        return motion(Motion::LineStart, {FirstColumnX, y});
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_5:
    case SDLK_6:
    case SDLK_7:
    case SDLK_8:
    // SDL's key codes for digits are their ASCII characters, so the cast yields the digit itself.
    case SDLK_9: return appendDigit(static_cast<char>(key.sym));
    case SDLK_4:
        // Left Shift or right Alt makes this key a dollar sign; layouts with a dollar key of its
        // own arrive at the next case.
        if ((key.mod & (KMOD_LSHIFT | KMOD_RALT)) == 0) return appendDigit('4');
        return motion(Motion::LineEnd, {LastColumnX, y});
    case SDLK_DOLLAR: return motion(Motion::LineEnd, {LastColumnX, y});
    case SDLK_g:
        if (!shifted) {
            // The first g only arms the pair and drops any count, so 5 g g still goes to the first
            // line.
            if (!gKeyPressed) {
                gKeyPressed = true;
                nKeyPressed.clear();
                return {NormalCommand::Pending};
            }
            return motion(Motion::FirstLine, {x, FirstRowY});
        }
        if (nKeyPressed.empty()) return motion(Motion::LastLine, {x, LastRowY});
        if (const auto line = CountedLine(nKeyPressed)) {
            return motion(Motion::Line, {x, static_cast<float>(*line * CellSize - CellSize / 2)});
        }
        return {};
    case SDLK_h:
        if (!shifted) return {};
        // Rounding up skips a row cut off by the top edge: a view from 100 gives 128, and adding
        // 32 lands in the centre of the first row that starts inside it.
        return motion(Motion::ViewTop, {x, static_cast<float>(findYPosInCode(view.Y) + CellSize / 2)});
    case SDLK_m:
        if (!shifted) return {};
        // Rounding up finds the lower edge of the row, so half a cell is taken off: a middle at
        // 400 gives 448, then 416, the centre of the row from 384 to 448.
        return motion(Motion::ViewMiddle, {x, static_cast<float>(findYPosInCode(view.Y + view.H / 2) - CellSize / 2)});
    case SDLK_l:
        if (!shifted) return {};
        return motion(Motion::ViewBottom, {x, static_cast<float>(findYPosInCode(view.Y + view.H) - CellSize / 2)});
    // A word motion that finds nothing returns x itself, so this is still a motion, bound for the
    // present place, and it clears the pending keys.
    case SDLK_w: return motion(Motion::NextWord, {code.NextWordAtBeginningMapPosition(x, y), y});
    case SDLK_b: return motion(Motion::PreviousWord, {code.PreviousWordAtBeginningMapPosition(x, y), y});
    case SDLK_e: return motion(Motion::WordEnd, {code.NextWordAtEndMapPosition(x, y), y});
    default: return {};
    }
}

NormalCommand NormalMode::appendDigit(const char digit) {
    nKeyPressed.push_back(digit);
    // A digit breaks up a pending pair: after g 5, the next g counts as a first one again.
    gKeyPressed = false;
    return {NormalCommand::Pending};
}

// Every motion clears the pending count and g, whether or not its teleport
// can start.
NormalCommand NormalMode::motion(const client::Motion which, const Position to) {
    gKeyPressed = false;
    nKeyPressed.clear();
    return {NormalCommand::Motion, which, to};
}

// Built on the first call and shared by reference from then on. Shift with g stands in it twice,
// and the Count argument tells the counted line from the last one.
const std::vector<MotionKeys>& NormalModeMotions() {
    static const std::vector<MotionKeys> motions{
        {Motion::Left, {Plain(SDLK_h)}},
        {Motion::Down, {Plain(SDLK_j)}},
        {Motion::Up, {Plain(SDLK_k)}},
        {Motion::Right, {Plain(SDLK_l)}},
        {Motion::LineStart, {Plain(SDLK_0)}},
        {Motion::LineEnd, {Shift(SDLK_4)}},
        {Motion::FirstLine, {Plain(SDLK_g), Plain(SDLK_g)}},
        {Motion::LastLine, {Shift(SDLK_g)}},
        {Motion::Line, {Shift(SDLK_g)}, MotionArgument::Count},
        {Motion::ViewTop, {Shift(SDLK_h)}},
        {Motion::ViewMiddle, {Shift(SDLK_m)}},
        {Motion::ViewBottom, {Shift(SDLK_l)}},
        {Motion::NextWord, {Plain(SDLK_w)}},
        {Motion::PreviousWord, {Plain(SDLK_b)}},
        {Motion::WordEnd, {Plain(SDLK_e)}},
    };
    return motions;
}

std::string KeyText(const KeyPress& key) {
    // Arrows read as the letters that make the same step, and 4 turns into a dollar sign under the
    // same modifiers as in handleNavigationCommands.
    switch (key.sym) {
    case SDLK_LEFT: return "h";
    case SDLK_DOWN: return "j";
    case SDLK_UP: return "k";
    case SDLK_RIGHT: return "l";
    case SDLK_DOLLAR: return "$";
    case SDLK_4:
        if ((key.mod & (KMOD_LSHIFT | KMOD_RALT)) != 0) return "$";
        break;
    default: break;
    }
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        const char letter = static_cast<char>(key.sym);
        return std::string(1, Shifted(key) ? static_cast<char>(letter - 'a' + 'A') : letter);
    }
    // Printable ASCII codes stand for themselves; what is left, such as Escape or a function key,
    // becomes a question mark.
    if (key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE) return std::string(1, static_cast<char>(key.sym));
    return "?";
}

}  // namespace client
