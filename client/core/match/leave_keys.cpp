#include "client/core/match/leave_keys.hpp"

namespace client {

LeaveKeys::Verdict LeaveKeys::KeyDown(const KeyPress& key, const bool pending) {
    if (!commandLine.empty()) return commandKey(key);
    if (key.sym != SDLK_ESCAPE) {
        // Any other key means the player went on playing: a later Escape is
        // a first one again. Shift and its kin only change what a key types.
        if (!IsModifier(key)) sinceEscape = -1;
        return Verdict::Pass;
    }
    if (pending) {
        sinceEscape = -1;
        return Verdict::Pass;
    }
    if (AskingAgain()) {
        sinceEscape = -1;
        return Verdict::Leave;
    }
    sinceEscape = 0;
    return Verdict::Taken;
}

// While the command line is open, its keys are its own: Enter runs it,
// Escape closes it, Backspace mends it, and the text typed fills it.
LeaveKeys::Verdict LeaveKeys::commandKey(const KeyPress& key) {
    switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
        const bool quit = commandLine == QuitCommand;
        commandLine.clear();
        return quit ? Verdict::Leave : Verdict::Taken;
    }
    case SDLK_ESCAPE: commandLine.clear(); return Verdict::Taken;
    case SDLK_BACKSPACE: commandLine.pop_back(); return Verdict::Taken;
    default: return Verdict::Taken;
    }
}

bool LeaveKeys::Text(const std::string_view text, const bool pending) {
    if (!commandLine.empty()) {
        commandLine += text;
        return true;
    }
    if (text != ":" || pending) return false;
    commandLine.push_back(':');  // empty until now
    sinceEscape = -1;
    return true;
}

void LeaveKeys::Update(const float deltaTime) {
    if (!AskingAgain()) return;
    sinceEscape += deltaTime;
    if (!(sinceEscape < LeaveAgainMs)) sinceEscape = -1;  // NaN frame time ends the wait too
}

void LeaveKeys::Reset() {
    sinceEscape = -1;
    commandLine.clear();
}

}  // namespace client
