#pragma once
// The fixed texts of the menu, the connecting and waiting screen and the end
// of a match.

#include <string_view>

namespace client {

inline constexpr std::string_view NameText = "VELLASTRINE";
inline constexpr std::string_view WaitText = "Connecting, waiting for other player or problem occurred...";
inline constexpr std::string_view StartSelected = "*Start*";
inline constexpr std::string_view StartPlain = "Start";
inline constexpr std::string_view QuitSelected = "*Quit*";
inline constexpr std::string_view QuitPlain = "Quit";
inline constexpr std::string_view WonText = "You won!";
inline constexpr std::string_view LostText = "You lost!";
inline constexpr std::string_view ConnectionLostText = "Connection to the server lost";

}  // namespace client
