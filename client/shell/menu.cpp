#include "client/shell/menu.hpp"

namespace client {

void Menu::toggleMenuSelection() {
    selectedMenuItem = selectedMenuItem != 0 ? 0 : 1;
}

Menu::Choice Menu::handleMenuKeyDown(const KeyPress& key) {
    switch (key.sym) {
    case SDLK_UP:
    case SDLK_DOWN: toggleMenuSelection(); return Choice::None;
    case SDLK_RETURN: return selectedMenuItem != 0 ? Choice::Quit : Choice::Start;
    default: return Choice::None;
    }
}

}  // namespace client
