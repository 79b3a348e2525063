#pragma once
// Two bots playing a whole match against each other in one process, on frame
// time that runs as fast as the machine allows, through the client's own
// rules. Between them stands a referee in place of the server: it relays
// what the server relays and checks every command a bot sends against the
// sender's own game at that moment: no move whose jump did not start (a
// motion pressed during a jump, off the map, or while dead), no damage
// without a target in view, while either player moves, or while the sender
// is dead, and neither after the match has ended.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bot/bot.hpp"
#include "client/core/session/session.hpp"
#include "common/log.hpp"
#include "protocol/messages.hpp"

namespace testing_support {

using client::Session;
using protocol::NetworkMessage;
using protocol::Record;

inline constexpr float FrameMs = 10;
inline constexpr bot::Milliseconds FrameTime{10};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}


inline bool IsMove(const NetworkMessage code) {
    return code == protocol::MsgMoveLeft || code == protocol::MsgMoveRight || code == protocol::MsgMoveUp ||
           code == protocol::MsgMoveDown || code == protocol::MsgTeleport;
}

// Judges each command against the game of the player who sends it.
class Referee {
public:
    void Judge(const int seat, const Session& session, const NetworkMessage code, const Record* record,
               const long frame) {
        ++sent[seat][code];
        if (session.CurrentMatch() == nullptr) return;
        const client::Match& sender = *session.CurrentMatch();
        const client::Player& me = sender.LocalPlayer();
        const client::Player& them = sender.OtherPlayer();
        const auto fault = [&](const std::string& what) {
            faults.push_back("frame " + std::to_string(frame) + ", player " + std::to_string(seat) + ", '" +
                             protocol::CommandText(code) + "': " + what);
        };
        if ((IsMove(code) || code == protocol::MsgDamage) && sender.ShowEndScreen()) {
            fault("a move or an attack after the match ended");
        }
        if (IsMove(code)) {
            // A jump that starts resets the cooldown; no frame has run down
            // any of it while the command goes out.
            if (!me.teleporting() || me.teleportCooldown() != client::TeleportCooldown) {
                fault("a move whose jump did not start (pressed during a jump, while dead or off the map)");
            }
            if (lastMoveFrame[seat] == frame) fault("a second move in one frame");
            lastMoveFrame[seat] = frame;
            if (!client::OnMap(me.TeleportPosition())) fault("a move off the map");
            if (code == protocol::MsgTeleport) {
                const auto* teleport = std::get_if<protocol::MessagePlayerTeleport>(record);
                if (teleport == nullptr || teleport->X != me.TeleportPosition().X || teleport->Y != me.TeleportPosition().Y) {
                    fault("a jump record that is not where the player goes");
                }
            }
        }
        if (code == protocol::MsgDamage) {
            const bool inView = client::InView(sender.View(), them.Position());
            if (sender.Attack().CurrentTarget() != &them) fault("damage without a target");
            if (!them.IsAlive() || !inView) fault("damage to an opponent dead or out of view");
            if (me.teleporting() || them.teleporting()) fault("damage while a player moves");
            if (!me.IsAlive()) fault("damage while dead");
        }
    }

    int Count(const int seat, const NetworkMessage code) const {
        const auto found = sent[seat].find(code);
        return found == sent[seat].end() ? 0 : found->second;
    }

    std::vector<std::string> faults;

private:
    std::array<std::map<NetworkMessage, int>, 2> sent;
    std::array<long, 2> lastMoveFrame{-1, -1};
};

// The relay table: what the server passes on to the other player.
inline bool Relayed(const NetworkMessage code) {
    switch (code) {
    case protocol::MsgGameEnd:
    case protocol::MsgKilled:
    case protocol::MsgDamage:
    case protocol::MsgRespawn:
    case protocol::MsgTeleport:
    case protocol::MsgMoveLeft:
    case protocol::MsgMoveRight:
    case protocol::MsgMoveUp:
    case protocol::MsgMoveDown: return true;
    default: return false;
    }
}

// Two bots and the referee between them, standing in for the server: it
// pairs them, sends each its start record, relays their commands and tells
// one when the other leaves.
class Duel {
public:
    Duel(const std::string& mapText, const bot::Settings& first, const bot::Settings& second) {
        bots[0] = std::make_unique<bot::Bot>(first, dialer(0), std::make_shared<const client::TheCode>(mapText));
        bots[1] = std::make_unique<bot::Bot>(second, dialer(1), std::make_shared<const client::TheCode>(mapText));
    }

    // Plays frames until `done` or until `limitMs` more of frame time has
    // passed; true when done.
    bool PlayUntil(const std::function<bool()>& done, const float limitMs) {
        for (const long first = frame; static_cast<float>(frame - first) * FrameMs < limitMs; ++frame) {
            bots[0]->Frame(FrameTime);
            bots[1]->Frame(FrameTime);
            if (done()) return true;
        }
        return false;
    }
    bool Play(const float limitMs) {
        return PlayUntil([&] { return bots[0]->Finished() && bots[1]->Finished(); }, limitMs);
    }

    std::array<std::unique_ptr<bot::Bot>, 2> bots;
    Referee referee;

private:
    struct Seat {
        client::CommandHandler deliver;
        std::uint64_t serial = 0;
        bool open = false;
    };

    bot::Dialer dialer(const int seat) {
        return [this, seat](client::LinkHandlers handlers) {
            client::CommandHandler deliver = std::move(handlers.OnCommand);
            auto link = std::make_shared<const client::Link>(
                [this, seat](const NetworkMessage code, const Record* record) { sent(seat, code, record); },
                [this, seat] { closed(seat); });
            seats[seat] = Seat{std::move(deliver), link->Serial(), true};
            if (seats[0].open && seats[1].open) startMatch();
            return [link]() -> std::optional<client::Dialing::Outcome> { return client::Dialing::Outcome{link, {}, false}; };
        };
    }

    void startMatch() {
        const Record first = protocol::MessageGameStart{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248};
        const Record second = protocol::MessageGameStart{2, "data/player2.png", 32, 1248, 0, "data/player1.png", 1248, 32};
        seats[0].deliver(seats[0].serial, protocol::MsgGameStart, &first);
        seats[1].deliver(seats[1].serial, protocol::MsgGameStart, &second);
    }

    void sent(const int seat, const NetworkMessage code, const Record* record) {
        referee.Judge(seat, bots[seat]->CurrentSession(), code, record, frame);
        Seat& other = seats[1 - seat];
        if (seats[seat].open && other.open && Relayed(code)) other.deliver(other.serial, code, record);
    }

    void closed(const int seat) {
        if (!seats[seat].open) return;
        seats[seat].open = false;
        Seat& other = seats[1 - seat];
        if (other.open) other.deliver(other.serial, protocol::MsgOpponentLeft, nullptr);
    }

    std::array<Seat, 2> seats;
    long frame = 0;
};

// A test of bots playing: the real code map, read from the source tree, and
// the log's last lines to tell what went wrong.
class DuelTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::current_path(SOURCE_DIR);  // the game reads data/words.txt from here
        mapText = ReadFile("data/map.txt");
        logging::RedirectOutput([this](const std::string_view line) {
            if (onLine) onLine(line);
            logTail.emplace_back(line);
            if (logTail.size() > 60) logTail.pop_front();
        });
    }
    void TearDown() override { logging::RedirectOutput(nullptr); }

    std::string LogTail() const {
        std::string tail;
        for (const auto& line : logTail) tail += line;
        return tail;
    }

    std::string mapText;
    std::deque<std::string> logTail;
    std::function<void(std::string_view)> onLine;  // sees every log line
};

}  // namespace testing_support
