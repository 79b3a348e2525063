#pragma once
// The title menu: Start, Drill, Replays, Watch or Quit, chosen with the arrow keys and
// Return.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>

#include "client/core/match/key_press.hpp"

namespace client {

class Menu {
public:
    enum class Choice { None, Start, Drill, Replays, Watch, Quit };
    // The items from top to bottom.
    static constexpr std::array<Choice, 5> Items{Choice::Start, Choice::Drill, Choice::Replays, Choice::Watch,
                                                 Choice::Quit};

    // Up and Down move through the items, wrapping at either end; Return
    // chooses the selected item; every other key does nothing.
    Choice handleMenuKeyDown(const KeyPress& key);

    // 0 Start, 1 Drill, 2 Replays, 3 Watch, 4 Quit.
    std::int64_t SelectedMenuItem() const { return selectedMenuItem; }

private:
    std::int64_t selectedMenuItem = 0;
};

}  // namespace client
