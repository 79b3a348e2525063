// What a match reports at its end: its trips against par, its typing and how
// it went, from known keys and words; and where a trip begins and ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "client/core/teaching/match_report.hpp"
#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using protocol::MessagePlayerDamage;
using testing::ElementsAre;
using testing_support::ClientMatch;
using testing_support::DefaultStart;
using testing_support::MatchCodeText;
using testing_support::MatchWords;
using testing_support::WordsInOrder;

// The local player starts at (96, 352), on the space after "int" of the
// code's line 5, "int main ( void ) {".
struct Played : ClientMatch {
    Played() : ClientMatch(DefaultStart(), MatchCodeText, WordsInOrder(MatchWords)) {}

    // Presses a key, lets the teleport it starts finish, and lets the key go.
    void Tap(const SDL_Keycode sym, const std::uint16_t mod = KMOD_NONE) {
        Press(sym, mod);
        FinishTeleport();
        Release(sym, mod);
    }
    void TypeWords(const std::string& letters) {
        for (const char letter : letters) Press(letter == '\b' ? SDLK_BACKSPACE : SDLK_a + (letter - 'a'));
    }
    // A second without a motion key ends a trip.
    void Pause() { Frame(client::TripPauseMs); }

    std::vector<std::string> Trips() {
        std::vector<std::string> trips;
        for (const client::Trip& trip : Core().Report().Trips) trips.push_back(client::TripLine(trip));
        return trips;
    }
};

TEST(MatchReport, KnownKeysAndWordsGiveKnownFigures) {
    Played match;
    match.Tap(SDLK_w);  // to "main": w is par
    match.Pause();
    for (int i = 0; i < 3; ++i) match.Tap(SDLK_j);  // three rows down, where 9G goes in two keys
    match.Pause();

    match.Press(SDLK_n);
    match.Press(SDLK_i);
    match.Frame(30000);          // half a minute in insert mode
    match.TypeWords("cat");      // the first queued word
    match.TypeWords("dx\bog");   // the second, one letter mended
    match.Press(SDLK_ESCAPE);
    match.Receive(protocol::MsgDamage, MessagePlayerDamage{100});  // one death
    match.Frames(100, 16);
    client::Scene::SetKills(match.Core(), 9);
    testing_support::LogCapture log;
    match.Receive(protocol::MsgKilled);

    const client::MatchReport& report = match.Core().Report();
    EXPECT_THAT(match.Trips(), ElementsAre("trip: keys w (1), par w (1)", "trip: keys jjj (3), par 9G (2)"));
    EXPECT_EQ(report.EfficiencyPercent(), 75);
    EXPECT_EQ(report.TripsAtPar(), 1);
    EXPECT_EQ(report.LettersTyped, 7);
    EXPECT_EQ(report.InsertKeys, 8) << "seven letters and a Backspace";
    EXPECT_EQ(report.CorrectKeys, 6) << "all but the x";
    EXPECT_EQ(report.AccuracyPercent(), 75);
    EXPECT_NEAR(report.WordsPerMinute(), 7.0 / 5 / (30.0 / 60), 0.01);
    EXPECT_EQ(report.WordsCompleted, 2);
    std::int64_t dealt = 0;
    for (const auto& sent : match.sent) {
        if (sent.Code == protocol::MsgDamage) dealt += std::get<MessagePlayerDamage>(*sent.Record).Amount;
    }
    EXPECT_EQ(report.DamageDealt, dealt);
    EXPECT_EQ(report.Kills, 10);
    EXPECT_EQ(report.Deaths, 1);
    EXPECT_EQ(report.Outcome, client::MatchOutcome::Won);
    EXPECT_EQ(static_cast<int>(report.Motions[static_cast<std::size_t>(client::Motion::Down)].Used), 3);
    const client::MotionUse& line = report.Motions[static_cast<std::size_t>(client::Motion::Line)];
    EXPECT_EQ(line.InPar, 1);
    EXPECT_EQ(line.Keys, 3);
    EXPECT_EQ(line.Par, 2);

    const auto length = static_cast<int>(report.Seconds);
    EXPECT_THAT(log.Messages(),
                ElementsAre("trip: keys w (1), par w (1)", "trip: keys jjj (3), par 9G (2)",
                            "report: Motion efficiency 75%, 1 of 2 trips at par",
                            "report: Costly trip: you: jjj (3) \u00b7 par: 9G (2)",
                            "report: Typing 3 wpm, accuracy 75%, 2 words, " + std::to_string(dealt) + " damage",
                            "report: 10 kills, 1 death, match length 0:" + std::to_string(length),
                            "Match ended: kills 10 to 1, deaths 1 to 10, you at (96, 352), the opponent at (1184, "
                            "672), winner you"));
}

TEST(MatchReport, AMatchWithoutATripReportsNoEfficiency) {
    const std::vector<std::string> lines = client::SummaryLines(client::MatchReport{});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Motion efficiency: no trips");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Every trip at par"), 0);
}

// One clock for every screen and the history's report: whole seconds, the
// part of one not yet full left out; a figure from outside shows as a time.
TEST(MatchReport, TimeShowsAsMinutesAndWholeSeconds) {
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        {0, "0:00"},          {5.6, "0:05"},       {59.999, "0:59"},      {60, "1:00"},
        {187.5, "3:07"},      {3600, "60:00"},     {-3, "0:00"},          {std::nan(""), "0:00"},
        {1e300, "153333333333333333:20"},
    };
    for (const auto& c : cases) EXPECT_EQ(client::Clock(c.seconds), c.shown) << c.seconds;
}

// Each outcome keeps its own key in the history, so that what is saved
// reads back as the same outcome; a key of no outcome reads as a loss.
TEST(MatchReport, EveryOutcomeReadsBackFromItsKey) {
    for (const client::OutcomeWords& words : client::OutcomeTable) {
        EXPECT_EQ(client::OutcomeOfKey(words.Key), words.Outcome) << words.Key;
        EXPECT_EQ(&client::WordsOf(words.Outcome), &words) << words.Key;
    }
    EXPECT_EQ(client::OutcomeOfKey("draw"), client::MatchOutcome::Lost);
}

TEST(MatchReport, WhereATripBeginsAndEnds) {
    const struct {
        const char* name;
        std::function<void(Played&)> play;
        std::vector<std::string> trips;
    } cases[] = {
        {"a second's pause splits two trips",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Pause();
             m.Tap(SDLK_j);
         },
         {"trip: keys j (1), par j (1)", "trip: keys j (1), par j (1)"}},
        {"keys with shorter pauses make one trip",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Tap(SDLK_j);
         },
         {"trip: keys jj (2), par 8G (2)"}},
        {"a key pressed mid-teleport counts but does not move",
         [](Played& m) {
             m.Press(SDLK_j);
             m.Press(SDLK_l);  // refused: the first teleport still runs
             m.FinishTeleport();
         },
         {"trip: keys jl (2), par j (1)"}},
        {"auto-repeats of a held key are not keys",
         [](Played& m) {
             m.Press(SDLK_j);
             for (int i = 0; i < 5; ++i) m.Press(SDLK_j, KMOD_NONE, true);
             m.FinishTeleport();
         },
         {"trip: keys j (1), par j (1)"}},
        {"n ends a trip at once",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Press(SDLK_n);
             m.Tap(SDLK_j);
         },
         {"trip: keys j (1), par j (1)", "trip: keys j (1), par j (1)"}},
        {"a death ends a trip",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Press(SDLK_F12);
         },
         {"trip: keys j (1), par j (1)"}},
        {"a trip back where it began is left out",
         [](Played& m) {
             m.Tap(SDLK_l);
             m.Tap(SDLK_h);
         },
         {}},
        {"a find is its key and its character, shown as typed",
         [](Played& m) {
             m.Type("f(");
             m.FinishTeleport();
         },
         {"trip: keys f( (2), par f( (2)"}},
        {"a count and a pending g are keys of the trip",
         [](Played& m) {
             m.Press(SDLK_3);
             m.Press(SDLK_g);
             m.Tap(SDLK_g);
         },
         {"trip: keys 3gg (3), par gg (2)"}},
        {"a count waits through a pause for its motion",
         [](Played& m) {
             m.Press(SDLK_1);
             m.Press(SDLK_7);
             m.Frame(1500);
             m.Tap(SDLK_g, KMOD_LSHIFT);
         },
         {"trip: keys 17G (3), par 17G (3)"}},
        {"a pause with a count pending does not end the trip before it",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Press(SDLK_1);
             m.Press(SDLK_7);
             m.Frame(1500);
             m.Tap(SDLK_g, KMOD_LSHIFT);
         },
         {"trip: keys j17G (4), par 17G (3)"}},
        {"a find waits through a pause for its character",
         [](Played& m) {
             m.Type("f");
             m.Frame(1500);
             m.Type("(");
             m.FinishTeleport();
         },
         {"trip: keys f( (2), par f( (2)"}},
        {"a count typed before n goes to the trip of its motion",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Press(SDLK_1);
             m.Press(SDLK_7);
             m.Press(SDLK_n);
             m.Tap(SDLK_g, KMOD_LSHIFT);
         },
         {"trip: keys j (1), par j (1)", "trip: keys 17G (3), par 17G (3)"}},
        {"a find given up with Escape ends with the pause",
         [](Played& m) {
             m.Tap(SDLK_j);
             m.Type("f\x1b");
             m.Pause();
             m.Tap(SDLK_j);
         },
         {"trip: keys jf<Esc> (3), par j (1)", "trip: keys j (1), par j (1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Played match;
        c.play(match);
        match.Receive(protocol::MsgGameEnd);  // the match's end ends the last trip
        EXPECT_EQ(match.Trips(), c.trips);
        EXPECT_LE(match.Core().Report().EfficiencyPercent(), 100);
    }
}

}  // namespace
