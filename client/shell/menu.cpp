/*
 * Moves the title menu's selection and turns Return into the selected item's choice.
 */
#include "client/shell/menu.hpp"

namespace client {

Menu::Choice Menu::handleMenuKeyDown(const KeyPress& key) {
    constexpr auto count = static_cast<std::int64_t>(Items.size());
    switch (key.sym) {
    // Adding count first keeps the remainder from going negative: from 0, (0 + 5 - 1) % 5 is 4.
    case SDLK_UP: selectedMenuItem = (selectedMenuItem + count - 1) % count; return Choice::None;
    case SDLK_DOWN: selectedMenuItem = (selectedMenuItem + 1) % count; return Choice::None;
    case SDLK_RETURN: return Items[static_cast<std::size_t>(selectedMenuItem)];
    default: return Choice::None;
    }
}

}  // namespace client
