#pragma once
// A client in a running match without a window: the session of the game,
// connected through a link that records every command it sends, with a small
// code map and a fixed word list, and the match started from a start record.
// Frames run the session's update, as the frame loop runs it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/match/normal_mode.hpp"
#include "client/core/session/session.hpp"
#include "protocol/messages.hpp"
#include "support/recording_link.hpp"
#include "support/scene.hpp"

namespace testing_support {

// The start record of the default match. The local player stands on the
// code's line 5 (counted from 0), column 3; the opponent lies inside the view
// the camera takes then.
inline protocol::MessageGameStart DefaultStart() {
    return {1, "data/player1.png", 96, 352, 2, "data/player2.png", 1184, 672};
}

// Lines 0 to 5 of the code text; line 5 is the local player's.
inline constexpr std::string_view MatchCodeText = "\n\n\n\n\nint main ( void ) {\n";

// Every word is drawn from these; the piece after the last line feed is not.
inline const std::vector<std::string> MatchWords{"cat", "dog", "emu", "fox", "gnu", ""};

// The words of `lines` drawn in their order, over and over.
inline std::shared_ptr<client::WordList> WordsInOrder(std::vector<std::string> lines) {
    return std::make_shared<client::WordList>(std::move(lines),
                                              [next = std::uint64_t{0}](std::uint64_t) mutable { return next++; });
}

class ClientMatch {
public:
    explicit ClientMatch(const protocol::MessageGameStart& start = DefaultStart(),
                         const std::string_view codeText = MatchCodeText,
                         std::shared_ptr<client::WordList> words = std::make_shared<client::WordList>(MatchWords),
                         const std::uint64_t seed = 0)
        : session(std::make_shared<const client::TheCode>(codeText), std::move(words), seed) {
        Connect();
        Receive(protocol::MsgGameStart, start);
    }
    ClientMatch(const ClientMatch&) = delete;
    ClientMatch& operator=(const ClientMatch&) = delete;

    // A new recording link, as a new dial gives one: waiting for a match.
    void Connect() { session.Connected(link.Make()); }

    // One frame of `deltaTime` ms after the event poll.
    void Frame(const float deltaTime) { session.Update(deltaTime); }

    void Frames(const int count, const float deltaTime) {
        for (int i = 0; i < count; ++i) Frame(deltaTime);
    }

    // Frames of 16 ms until the local player's teleport is over.
    void FinishTeleport() {
        for (int i = 0; i < 1000 && (Me().teleporting() || Me().teleportCooldown() > 0); ++i) Frame(16);
        ASSERT_FALSE(Me().teleporting());
    }

    void Press(const SDL_Keycode sym, const std::uint16_t mod = KMOD_NONE, const bool repeat = false) {
        session.handleKeyDown({sym, mod, repeat});
    }

    void Release(const SDL_Keycode sym, const std::uint16_t mod = KMOD_NONE) { session.handleKeyUp({sym, mod}); }

    // A keystroke as the window hands it over: the key down, the text it
    // types (if any), the release.
    void Type(const client::Keystroke& key) {
        Press(key.Key.sym, key.Key.mod);
        if (key.Text != 0) session.handleTextInput(std::string_view(&key.Text, 1));
        Release(key.Key.sym, key.Key.mod);
    }
    // Characters as a person types them on a US keyboard; '\x1b' is Escape.
    void Type(const std::string_view characters) {
        for (const char c : characters) Type(c == '\x1b' ? client::Keystroke{{SDLK_ESCAPE, KMOD_NONE}, 0} : client::Typed(c));
    }

    void Receive(const protocol::NetworkMessage code) { session.handleUserEvent(code, nullptr); }

    void Receive(const protocol::NetworkMessage code, const protocol::Record& record) {
        session.handleUserEvent(code, &record);
    }

    // Targets the opponent and enters insert mode.
    void Attack() {
        Press(SDLK_n);
        Press(SDLK_i);
        ASSERT_TRUE(Core().OpponentTargeted());
        ASSERT_EQ(Core().Mode(), client::GameModeInsert);
    }

    // The commands sent since the last call.
    std::vector<SentCommand> TakeSent() { return link.TakeSent(); }

    // The running match.
    client::Match& Core() { return *session.CurrentMatch(); }
    // Its players, to read, to set a scene on (client::Scene) or to act on.
    client::Player& Me() { return client::Scene::LocalPlayer(Core()); }
    client::Player& Opponent() { return client::Scene::OtherPlayer(Core()); }

    RecordingLink link;
    client::Session session;
    std::vector<SentCommand>& sent = link.sent;
    int& closes = link.closes;
};

}  // namespace testing_support
