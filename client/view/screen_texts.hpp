#pragma once
// The fixed texts of the menu, the connecting and waiting screen and the end
// of a match (its headline is the end state's, with the other end texts).

#include <array>
#include <string_view>

#include "client/core/match/end_state.hpp"

namespace client {

inline constexpr std::string_view NameText = "VELLASTRINE";
inline constexpr std::string_view WaitText = "Connecting, waiting for other player or problem occurred...";
inline constexpr std::string_view StartSelected = "*Start*";
inline constexpr std::string_view StartPlain = "Start";
inline constexpr std::string_view DrillSelected = "*Drill*";
inline constexpr std::string_view DrillPlain = "Drill";
inline constexpr std::string_view ReplaysSelected = "*Replays*";
inline constexpr std::string_view ReplaysPlain = "Replays";
inline constexpr std::string_view WatchSelected = "*Watch*";
inline constexpr std::string_view WatchPlain = "Watch";
inline constexpr std::string_view QuitSelected = "*Quit*";
inline constexpr std::string_view QuitPlain = "Quit";
// The menu's items from top to bottom, plain and selected.
struct MenuItemText {
    std::string_view Plain;
    std::string_view Selected;
};
inline constexpr std::array<MenuItemText, 5> MenuItemTexts{{
    {StartPlain, StartSelected},
    {DrillPlain, DrillSelected},
    {ReplaysPlain, ReplaysSelected},
    {WatchPlain, WatchSelected},
    {QuitPlain, QuitSelected},
}};
// The Replays list without a match to play.
inline constexpr std::string_view NoReplaysText = "No matches yet";
inline constexpr std::string_view ConnectionLostText = "Connection to the server lost";
inline constexpr std::string_view UnreachableText = "The server could not be reached";
// The keys, on the waiting screen.
inline constexpr std::array<std::string_view, 4> KeyLines{
    "Move:  h j k l   w b e   0 $   gg G 10G   H M L   f F t T ; ,   { }",
    "n  target the opponent in view    i  type the words at it    Escape  stop typing",
    "F1  show the code    F12  give up a life    Escape twice or :q Enter  leave the match",
    "Escape  leave this screen",
};

// Insert mode's own cue, in the insert-mode bar.
inline constexpr std::string_view InsertModeText = "-- INSERT --";

}  // namespace client
