#pragma once
// The four one-cell steps and the command code that announces each: the one
// table that says which code is which step.

#include <array>
#include <cstdint>

#include "protocol/messages.hpp"
#include "rules/map.hpp"

namespace rules {

enum class Direction : std::uint8_t { Left, Down, Up, Right };

struct Step {
    Direction Which = Direction::Left;
    protocol::NetworkMessage Code = 0;
    Position By;  // map pixels
};

// In the order of their keys, h j k l.
inline constexpr std::array<Step, 4> Steps{{
    {Direction::Left, protocol::MsgMoveLeft, {-CellSize, 0}},
    {Direction::Down, protocol::MsgMoveDown, {0, CellSize}},
    {Direction::Up, protocol::MsgMoveUp, {0, -CellSize}},
    {Direction::Right, protocol::MsgMoveRight, {CellSize, 0}},
}};

// The step that `code` announces, or none for a code that is no step.
constexpr const Step* StepOf(const protocol::NetworkMessage code) {
    for (const Step& step : Steps) {
        if (step.Code == code) return &step;
    }
    return nullptr;
}

constexpr bool IsStep(const protocol::NetworkMessage code) {
    return StepOf(code) != nullptr;
}

constexpr const Step& StepToward(const Direction which) {
    for (const Step& step : Steps) {
        if (step.Which == which) return step;
    }
    return Steps[0];
}

}  // namespace rules
