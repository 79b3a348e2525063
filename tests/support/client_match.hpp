#pragma once
// A client in a running match without a window: both players made from a
// start record as the first drawn frame makes them, a small code map, a fixed
// word list, and a link that records every command the client sends. Frames
// run as the frame loop runs them (update, create what is missing, place the
// flash squares as drawing does).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "client/game.hpp"
#include "protocol/messages.hpp"

namespace testing_support {

// One command handed to the link.
struct SentCommand {
    protocol::NetworkMessage Code = 0;
    std::optional<protocol::Record> Record;
    bool operator==(const SentCommand&) const = default;
};

inline SentCommand Sent(const protocol::NetworkMessage code) {
    return {code, std::nullopt};
}

inline SentCommand Sent(const protocol::NetworkMessage code, const protocol::Record& record) {
    return {code, record};
}

inline void PrintTo(const SentCommand& command, std::ostream* out) {
    *out << protocol::CommandText(command.Code);
    if (command.Record) *out << ' ' << fmt::format("{}", *command.Record);
}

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

class ClientMatch {
public:
    explicit ClientMatch(const protocol::MessageGameStart& start = DefaultStart()) {
        Connect();
        game.targetWords = MatchWords;
        game.theCode = std::make_unique<client::TheCode>(MatchCodeText);
        game.state = client::GameStateWaiting;
        Receive(protocol::MsgGameStart, start);
        // The first frame makes the players, the next places the camera.
        Frame(0);
        Frame(0);
    }
    ClientMatch(const ClientMatch&) = delete;
    ClientMatch& operator=(const ClientMatch&) = delete;

    // A new recording link, as a new dial gives one.
    void Connect() {
        game.client = std::make_shared<const client::Link>(
            [this](const protocol::NetworkMessage code, const protocol::Record* record) {
                sent.push_back({code, record != nullptr ? std::optional(*record) : std::nullopt});
            },
            [this] { ++closes; });
    }

    // One frame of `deltaTime` ms after the event poll.
    void Frame(const float deltaTime) {
        if (game.state == client::GameStatePlaying) game.updatePlayers(deltaTime);
        game.createMissingPlayers([](const std::string&) { return client::SpriteTexture(); });
        game.placeFlashesUndrawn();
    }

    void Frames(const int count, const float deltaTime) {
        for (int i = 0; i < count; ++i) Frame(deltaTime);
    }

    // Frames of 16 ms until the local player's teleport is over.
    void FinishTeleport() {
        for (int i = 0; i < 1000 && (Me().teleporting || Me().teleportCooldown > 0); ++i) Frame(16);
        ASSERT_FALSE(Me().teleporting);
    }

    void Press(const SDL_Keycode sym, const std::uint16_t mod = KMOD_NONE) {
        game.handlePlayingKeyDown({sym, mod});
    }

    void Release(const SDL_Keycode sym, const std::uint16_t mod = KMOD_NONE) { game.handleKeyUp({sym, mod}); }

    void Receive(const protocol::NetworkMessage code) { game.handleUserEvent(code, nullptr); }

    void Receive(const protocol::NetworkMessage code, const protocol::Record& record) {
        game.handleUserEvent(code, &record);
    }

    // Targets the opponent and enters insert mode.
    void Attack() {
        Press(SDLK_n);
        Press(SDLK_i);
        ASSERT_EQ(game.currentTarget, game.otherPlayer.get());
        ASSERT_EQ(game.mode, client::GameModeInsert);
    }

    // The commands sent since the last call.
    std::vector<SentCommand> TakeSent() { return std::exchange(sent, {}); }

    client::Player& Me() { return *game.localPlayer; }
    client::Player& Opponent() { return *game.otherPlayer; }

    client::Game game;
    std::vector<SentCommand> sent;
    int closes = 0;
};

}  // namespace testing_support
