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
    if (error != std::errc() || end != count.data() + count.size() || line < 1 || line > LineCount) return std::nullopt;
    return line;
}

NormalCommand StepTo(const Position& at, const float dx, const float dy, const protocol::NetworkMessage command,
                     bool PlayerDirection::*latch) {
    return NormalCommand{NormalCommand::Step, Position{at.X + dx, at.Y + dy}, command, latch};
}

}  // namespace

NormalCommand NormalMode::Read(const KeyPress& key, const Position& at, const Camera& view,
                                        const TheCode& code) {
    if (const NormalCommand command = handleNavigationCommands(key, at, view, code); command.What != NormalCommand::None) {
        return command;
    }
    switch (key.sym) {
    case SDLK_h:
    case SDLK_LEFT: return StepTo(at, -Step, 0, protocol::MsgMoveLeft, &PlayerDirection::Left);
    case SDLK_j:
    case SDLK_DOWN: return StepTo(at, 0, Step, protocol::MsgMoveDown, &PlayerDirection::Down);
    case SDLK_k:
    case SDLK_UP: return StepTo(at, 0, -Step, protocol::MsgMoveUp, &PlayerDirection::Up);
    case SDLK_l:
    case SDLK_RIGHT: return StepTo(at, Step, 0, protocol::MsgMoveRight, &PlayerDirection::Right);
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
        if (!nKeyPressed.empty()) return appendDigit('0');
        return motion({FirstColumnX, y});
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
        return motion({LastColumnX, y});
    case SDLK_DOLLAR: return motion({LastColumnX, y});
    case SDLK_g:
        if (!shifted) {
            if (!gKeyPressed) {
                gKeyPressed = true;
                nKeyPressed.clear();
                return {NormalCommand::Pending};
            }
            return motion({x, FirstRowY});
        }
        if (nKeyPressed.empty()) return motion({x, LastRowY});
        if (const auto line = CountedLine(nKeyPressed)) {
            return motion({x, static_cast<float>(*line * CellSize - CellSize / 2)});
        }
        return {};
    case SDLK_h:
        if (!shifted) return {};
        return motion({x, static_cast<float>(findYPosInCode(view.Y) + CellSize / 2)});
    case SDLK_m:
        if (!shifted) return {};
        return motion({x, static_cast<float>(findYPosInCode(view.Y + view.H / 2) - CellSize / 2)});
    case SDLK_l:
        if (!shifted) return {};
        return motion({x, static_cast<float>(findYPosInCode(view.Y + view.H) - CellSize / 2)});
    case SDLK_w: return motion({code.NextWordAtBeginningMapPosition(x, y), y});
    case SDLK_b: return motion({code.PreviousWordAtBeginningMapPosition(x, y), y});
    case SDLK_e: return motion({code.NextWordAtEndMapPosition(x, y), y});
    default: return {};
    }
}

NormalCommand NormalMode::appendDigit(const char digit) {
    nKeyPressed.push_back(digit);
    gKeyPressed = false;
    return {NormalCommand::Pending};
}

// Every motion clears the pending count and g, whether or not its teleport
// can start.
NormalCommand NormalMode::motion(const Position to) {
    gKeyPressed = false;
    nKeyPressed.clear();
    return {NormalCommand::Motion, to};
}

}  // namespace client
