// Bots play whole matches against each other in one process, on frame time
// that runs as fast as the machine allows, through the client's own rules.
// Between them stands a referee in place of the server: it relays what the
// server relays and checks every command a bot sends against the sender's
// own game at that moment: no move whose jump did not start (a motion pressed
// during a jump, off the map, or while dead), no damage without a target in
// view, while either player moves, or while the sender is dead, and neither
// after the match has ended.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "bot/bot.hpp"
#include "client/core/match/random.hpp"
#include "common/log.hpp"
#include "support/bot_duel.hpp"

namespace {

using client::Session;
using protocol::NetworkMessage;
using protocol::Record;
using testing_support::Duel;
using testing_support::FrameMs;
using testing_support::FrameTime;
using testing_support::ReadFile;
using testing_support::Referee;

// The bots play on the real code map, and the log's last lines tell what
// went wrong.
class BotRules : public testing_support::DuelTest {};

struct Pairing {
    std::string name;
    bot::Level first;
    bot::Level second;
    int wpm;
};

TEST_F(BotRules, EveryLevelPlaysAWholeMatchToTenKillsWithinTheRules) {
    constexpr float ThirtyMinutes = 30 * 60 * 1000;
    const std::vector<Pairing> pairings{
        {"hard against hard, fast typists", bot::Level::Hard, bot::Level::Hard, 400},
        {"normal against easy", bot::Level::Normal, bot::Level::Easy, 60},
        {"easy against easy, beginners", bot::Level::Easy, bot::Level::Easy, 20},
        {"hard against normal", bot::Level::Hard, bot::Level::Normal, 40},
    };
    // A few seeds a pairing: a match takes milliseconds here.
    for (const Pairing& pairing : pairings) {
      for (std::uint32_t seed = 1; seed <= 10; seed += 2) {
        SCOPED_TRACE(pairing.name + ", seed " + std::to_string(seed));
        Duel duel(mapText, bot::Settings{pairing.first, pairing.wpm, false, "bot 1", seed},
                  bot::Settings{pairing.second, pairing.wpm, false, "bot 2", seed + 1});
        ASSERT_TRUE(duel.Play(ThirtyMinutes)) << "no end within 30 minutes of frame time; the log ends:\n" << LogTail();

        EXPECT_TRUE(duel.referee.faults.empty()) << duel.referee.faults.size() << " faults, the first: " << duel.referee.faults.front();
        // Both may fall to the same exchange of words: each then has its tenth
        // kill before the other's end arrives, and both win.
        const std::array outcomes{duel.bots[0]->LastOutcome(), duel.bots[1]->LastOutcome()};
        for (const bot::Outcome outcome : outcomes) {
            EXPECT_TRUE(outcome == bot::Outcome::Won || outcome == bot::Outcome::Lost) << "the match ends by ten kills";
        }
        EXPECT_TRUE(outcomes[0] == bot::Outcome::Won || outcomes[1] == bot::Outcome::Won);
        for (const int seat : {0, 1}) {
            const int moves = duel.referee.Count(seat, protocol::MsgMoveLeft) + duel.referee.Count(seat, protocol::MsgMoveRight) +
                              duel.referee.Count(seat, protocol::MsgMoveUp) + duel.referee.Count(seat, protocol::MsgMoveDown) +
                              duel.referee.Count(seat, protocol::MsgTeleport);
            EXPECT_GT(moves, 0) << "player " << seat << " never moved";
            EXPECT_GT(duel.referee.Count(seat, protocol::MsgDamage), 0) << "player " << seat << " never attacked";
        }
      }
    }
}

// The hard bot logs each par plan with the spot it heads for; the spot is
// reached unless the plan is cut short (the opponent jumps, a death).
TEST_F(BotRules, HardReachesTheSpotsOfItsParPlans) {
    Duel duel(mapText, bot::Settings{bot::Level::Hard, 60, false, "bot 1", 9},
              bot::Settings{bot::Level::Normal, 60, false, "bot 2", 10});
    int plans = 0;
    int reached = 0;
    std::optional<client::Position> heading;
    onLine = [&](const std::string_view line) {
        const auto at = line.find("bot 1: par ");
        if (at == std::string_view::npos) return;
        client::Position spot;
        const std::string text(line.substr(line.find(" to (", at)));
        ASSERT_EQ(std::sscanf(text.c_str(), " to (%f, %f)", &spot.X, &spot.Y), 2) << line;
        ++plans;
        heading = spot;
    };
    const auto check = [&] {
        const client::Match* match = duel.bots[0]->CurrentSession().CurrentMatch();
        if (heading && match != nullptr && match->LocalPlayer().Position() == *heading) {
            ++reached;
            heading.reset();
        }
        return duel.bots[0]->Finished() && duel.bots[1]->Finished();
    };
    ASSERT_TRUE(duel.PlayUntil(check, 30 * 60 * 1000)) << LogTail();
    EXPECT_TRUE(duel.referee.faults.empty()) << duel.referee.faults.front();
    EXPECT_GE(plans, 5);
    EXPECT_GE(reached * 10, plans * 8) << reached << " of " << plans << " par plans reached their spot";
    onLine = nullptr;
}

TEST_F(BotRules, ForeverPlaysMatchAfterMatchOnTheSameGame) {
    Duel duel(mapText, bot::Settings{bot::Level::Hard, 300, true, "bot 1", 3},
              bot::Settings{bot::Level::Normal, 300, true, "bot 2", 4});
    const auto threeEach = [&] { return duel.bots[0]->MatchesPlayed() >= 3 && duel.bots[1]->MatchesPlayed() >= 3; };
    ASSERT_TRUE(duel.PlayUntil(threeEach, 60 * 60 * 1000)) << "the log ends:\n" << LogTail();
    EXPECT_TRUE(duel.referee.faults.empty()) << duel.referee.faults.front();
    EXPECT_GE(duel.referee.Count(0, protocol::MsgGameEnd) + duel.referee.Count(1, protocol::MsgGameEnd), 3)
        << "each match ends with ten kills";
}

// The bot's clock stays exact however long -forever runs: thirty days on, a
// failed dial is tried again a second later to the frame, and a pair plays
// a whole match on 10 ms frames.
TEST_F(BotRules, ThirtyDaysOnTimedActionsStillComeOnTime) {
    constexpr bot::Milliseconds ThirtyDays = std::chrono::hours(30 * 24);
    int dials = 0;
    const bot::Dialer refused = [&dials](client::LinkHandlers) -> bot::DialUnderWay {
        ++dials;
        return [] { return client::Dialing::Outcome{nullptr, "Connection refused", false}; };
    };
    bot::Bot lone(bot::Settings{bot::Level::Normal, 60, true, "lone", 5}, refused,
                  std::make_shared<const client::TheCode>(mapText));
    lone.Frame(bot::Milliseconds{0});
    lone.Frame(ThirtyDays);
    ASSERT_EQ(dials, 2) << "a dial at the start and one thirty days on";
    for (int frame = 1; frame < 100; ++frame) lone.Frame(FrameTime);
    EXPECT_EQ(dials, 2) << "dialled again before a second had passed";
    lone.Frame(FrameTime);
    EXPECT_EQ(dials, 3) << "not dialled again a second after the last";

    Duel duel(mapText, bot::Settings{bot::Level::Hard, 400, false, "bot 1", 7},
              bot::Settings{bot::Level::Normal, 400, false, "bot 2", 8});
    for (const auto& bot : duel.bots) bot->Frame(ThirtyDays);
    ASSERT_TRUE(duel.Play(30 * 60 * 1000)) << "no end within 30 minutes of frame time; the log ends:\n" << LogTail();
    EXPECT_TRUE(duel.referee.faults.empty()) << duel.referee.faults.front();
}

TEST_F(BotRules, AnOpponentThatLeavesMidWordEndsTheMatchWithNothingMoreSent) {
    Duel duel(mapText, bot::Settings{bot::Level::Hard, 1000, false, "bot 1", 5},
              bot::Settings{bot::Level::Hard, 1000, false, "bot 2", 6});
    // One letter short of a word, the next key would fire.
    const auto typing = [&] {
        const client::Match* match = duel.bots[0]->CurrentSession().CurrentMatch();
        if (match == nullptr) return false;
        const client::TypingAttack& attack = match->Attack();
        return match->Mode() == client::GameModeInsert && attack.CurrentTarget() != nullptr &&
               attack.CurrentWord().size() + 1 == attack.CurrentTargetWords().front().size();
    };
    ASSERT_TRUE(duel.PlayUntil(typing, 10 * 60 * 1000)) << "bot 1 never typed; the log ends:\n" << LogTail();
    duel.bots[1]->Leave("called away");
    ASSERT_TRUE(duel.Play(10 * 1000)) << LogTail();
    EXPECT_EQ(duel.bots[0]->LastOutcome(), bot::Outcome::OpponentLeft);
    EXPECT_TRUE(duel.referee.faults.empty()) << duel.referee.faults.front() << LogTail();
}

// The referee itself: a player pressing keys straight into the game, as a
// person may, can break each rule the bots keep, and the referee says so.
TEST_F(BotRules, RefereeFlagsWhatAPersonMayDoButTheBotMustNot) {
    using client::KeyPress;
    struct Case {
        std::string name;
        std::function<void(Session&, const std::function<void(float)>&)> play;
        std::string fault;
    };
    const auto press = [](Session& game, const SDL_Keycode sym) { game.handleKeyDown(KeyPress{sym, KMOD_NONE}); };
    const auto typeFirstWord = [&](Session& game) {
        const std::string word = game.CurrentMatch()->Attack().CurrentTargetWords().front();
        for (const char letter : word) press(game, SDLK_a + (letter - 'a'));
    };
    const std::vector<Case> cases{
        {"a motion pressed during a jump",
         [&](Session& game, const auto& frame) {
             press(game, SDLK_j);
             frame(100);
             press(game, SDLK_w);
         },
         "a move whose jump did not start"},
        {"a step and a motion in one frame",
         [&](Session& game, const auto&) {
             press(game, SDLK_j);
             press(game, SDLK_w);
         },
         "a second move in one frame"},
        {"a word typed at a target set during a jump",
         [&](Session& game, const auto& frame) {
             press(game, SDLK_j);
             frame(50);
             press(game, SDLK_n);
             press(game, SDLK_i);
             typeFirstWord(game);
         },
         "damage while a player moves"},
        {"a word typed while dead",
         [&](Session& game, const auto& frame) {
             press(game, SDLK_F12);
             frame(10);
             press(game, SDLK_n);
             press(game, SDLK_i);
             typeFirstWord(game);
         },
         "damage while dead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Referee referee;
        Session game(std::make_shared<const client::TheCode>(mapText));
        long frame = 0;
        game.Connected(std::make_shared<const client::Link>(
            [&](const NetworkMessage code, const Record* record) { referee.Judge(0, game, code, record, frame); }));
        // The opponent stands two rows below, in view.
        const Record start = protocol::MessageGameStart{1, "data/player1.png", 1248, 32, 2, "data/player2.png", 1248, 160};
        game.handleUserEvent(protocol::MsgGameStart, &start);
        const auto runFrame = [&](const float ms) {
            ++frame;
            game.Update(ms);
        };
        runFrame(FrameMs);
        runFrame(FrameMs);
        ++frame;
        c.play(game, runFrame);
        bool flagged = false;
        for (const auto& fault : referee.faults) flagged = flagged || fault.find(c.fault) != std::string::npos;
        EXPECT_TRUE(flagged) << "expected \"" << c.fault << "\"; the referee said:\n"
                             << testing::PrintToString(referee.faults);
    }
}

}  // namespace
