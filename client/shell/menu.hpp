#pragma once
// The title menu: Start or Quit, chosen with the arrow keys and Return.
//
// Threads: the client's main thread.

#include <cstdint>

#include "client/core/key_press.hpp"

namespace client {

class Menu {
public:
    enum class Choice { None, Start, Quit };

    // Both arrow keys toggle the selection, whatever their direction; Return
    // chooses the selected item; every other key does nothing.
    Choice handleMenuKeyDown(const KeyPress& key);
    void toggleMenuSelection();

    // 0 Start, 1 Quit.
    std::int64_t SelectedMenuItem() const { return selectedMenuItem; }

private:
    std::int64_t selectedMenuItem = 0;
};

}  // namespace client
