#pragma once
// A key press or release as the rules read it: the key and its modifiers, in
// SDL's key codes, which are plain numbers (no SDL library behind them).

#include <SDL2/SDL_keycode.h>

#include <cstdint>

namespace client {

struct KeyPress {
    SDL_Keycode sym = SDLK_UNKNOWN;
    std::uint16_t mod = KMOD_NONE;
    bool repeat = false;  // sent again by a key held down
};

// A key as a person types it: its key down, and the text that SDL sends
// after it for a key that types one (0 for a key that types none).
struct Keystroke {
    KeyPress Key;
    char Text = 0;
};

// A key pressed alone, and pressed with Shift held: what the game, the bot
// and the tests press.
inline KeyPress Plain(const SDL_Keycode sym) {
    return KeyPress{sym, KMOD_NONE};
}
inline KeyPress WithShift(const SDL_Keycode sym) {
    return KeyPress{sym, KMOD_LSHIFT};
}

// Whether either Shift key is held with `key`.
inline bool ShiftHeld(const KeyPress& key) {
    return (key.mod & (KMOD_LSHIFT | KMOD_RSHIFT)) != 0;
}

// A key that only changes what the others type: Shift, Ctrl, Alt, Caps Lock.
inline bool IsModifier(const KeyPress& key) {
    switch (key.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_MODE: return true;
    default: return false;
    }
}

}  // namespace client
