#pragma once
// One player of the duel, played by a program. It presses keys into the
// client's own match core, which alone decides what a key does and what is
// sent, and it hands what the server relays to the same session. It never
// draws: it reads the match as a player reads the screen.
//
// Threads: the bot's loop thread owns the bot and its game; the link's
// thread only dials and fills its inbox.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/level.hpp"
#include "bot/plan.hpp"
#include "bot/tactics.hpp"
#include "bot/typist.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/session/session.hpp"
#include "client/core/match/thecode.hpp"
#include "client/link/inbox.hpp"
#include "client/link/server_link.hpp"

namespace bot {

struct Settings {
    Level Difficulty = Level::Normal;
    int Wpm = 20;
    bool Forever = false;    // look for the next match after each one
    std::string Name = "bot";  // starts each of its log lines
    std::uint32_t Seed = 0;  // seeds its choices and its session's draws
};

// A dial the bot has started, asked once a frame for its outcome: none while
// it goes on; then a link, or none with the error when the server cannot be
// reached. Letting go of it cancels a dial still under way.
using DialUnderWay = std::function<std::optional<client::Dialing::Outcome>()>;
// Starts a dial to the server and returns at once; the link it makes reports
// what it receives, and its end, to the handlers on the link's thread.
using Dialer = std::function<DialUnderWay(client::LinkHandlers)>;

enum class Outcome { None, Won, Lost, OpponentLeft, Unreachable };

// The bot's clock: frame time since it began, in whole milliseconds, which
// a 64-bit count keeps exact for as long as any bot runs.
using Milliseconds = std::chrono::milliseconds;

// How long the end screen stays before the bot leaves, and how long it waits
// before it dials again.
inline constexpr Milliseconds EndScreenTime{1000};
inline constexpr Milliseconds RedialTime{1000};

class Bot {
public:
    Bot(Settings settings, Dialer dial, std::shared_ptr<const client::TheCode> code);
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // One frame of `deltaTime`: what arrived, the keys that are due, the
    // players' update, then what to do next.
    void Frame(Milliseconds deltaTime);

    // Leaves at once, whatever goes on, and plays no more.
    void Leave(std::string_view why);

    bool Finished() const { return phase == Phase::Done; }
    Outcome LastOutcome() const { return outcome; }
    // Matches played to their end and left.
    int MatchesPlayed() const { return matchesPlayed; }
    const client::Session& CurrentSession() const { return session; }

private:
    enum class Phase { Dial, Waiting, Playing, EndScreen, Done };

    // What the bot saw last frame, to notice and log what changed.
    struct Seen {
        bool alive = true;
        bool opponentAlive = true;
        bool targeted = false;
    };

    void dial();
    void takeDialOutcome();
    void handleReceived();
    void watch();
    void think();
    void start(Plan plan);
    void pressDueKeys();
    void typeDueKeys();
    void abandonPlan();
    void press(const PlannedKey& key);
    void endMatch();
    void leaveMatch();
    void serverLost();
    void backToMenu(Outcome last);

    template <class... Args>
    void log(fmt::format_string<Args...> format, Args&&... args) const;

    Settings settings;
    Pace pace;
    Dialer dialServer;
    DialUnderWay dialing;  // none while no dial goes on
    std::shared_ptr<client::Inbox> inbox = std::make_shared<client::Inbox>();
    client::Session session;
    Random random;
    Typist typist;

    Phase phase = Phase::Dial;
    Outcome outcome = Outcome::None;
    Milliseconds now{0};  // frame time since the bot began
    Milliseconds nextDialAt{0};
    Milliseconds leaveAt{0};

    Plan plan;
    std::size_t nextKey = 0;
    Milliseconds nextKeyAt{0};
    Milliseconds nextThinkAt{0};
    bool typing = false;
    Milliseconds nextLetterAt{0};
    bool wordsUntypeable = false;
    // Where both stood when n found no target: no use pressing it again
    // until one of them has moved.
    std::optional<std::pair<client::Position, client::Position>> refusedAt;
    RowMemory rowMemory;
    Seen seen;
    int deaths = 0;
    int matchesPlayed = 0;
};

}  // namespace bot
