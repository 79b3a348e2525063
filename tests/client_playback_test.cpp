// A recording played in the window, without the window: the coach's ghost
// walks par's keys to each trip's end, the keys of playback move the driver
// as they say, and the coach holds at the trips it should.

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/core/teaching/coach.hpp"
#include "client/core/replay/playback.hpp"
#include "common/log.hpp"
#include "support/bot_duel.hpp"
#include "support/client_match.hpp"

namespace {

using client::CoachStops;
using client::MatchRecording;
using client::Playback;
using client::PlaybackKey;
using client::Position;
using client::RecordedTrip;
using client::ReplayFrameMs;

// For every trip of a whole bot match, par's keys walked from the trip's
// start by normal mode's own code end where the trip ended, and they are
// the keys the report gave as par.
TEST(Coach, TheGhostWalksParsKeysToEveryTripsEnd) {
    // The map is read by a relative path, so the working directory has to be the source tree
    // before ReadFile runs.
    std::filesystem::current_path(SOURCE_DIR);
    const std::string mapText = testing_support::ReadFile("data/map.txt");
    logging::RedirectOutput([](std::string_view) {});
    testing_support::Duel duel(mapText, bot::Settings{bot::Level::Hard, 300, false, "bot 1", 7},
                               bot::Settings{bot::Level::Normal, 300, false, "bot 2", 8});
    ASSERT_TRUE(duel.Play(30 * 60 * 1000));
    logging::RedirectOutput(nullptr);
    const auto recording = duel.bots[0]->CurrentSession().CurrentRecording();
    ASSERT_NE(recording, nullptr);
    ASSERT_FALSE(recording->Trips().empty());

    const client::TheCode code(mapText);
    // One Par serves all the trips, so a walk that left something behind in it would show up as a
    // wrong path for a later trip.
    client::Par par(code);
    std::size_t walked = 0;
    for (std::size_t i = 0; i < recording->Trips().size(); ++i) {
        const RecordedTrip& trip = recording->Trips()[i];
        SCOPED_TRACE("trip " + std::to_string(i) + ": " + trip.Keys + " against " + trip.ParKeys);
        const std::optional<client::GhostPath> ghost = client::WalkPar(par, code, trip);
        ASSERT_TRUE(ghost.has_value());
        EXPECT_EQ(ghost->Keys, trip.ParKeys);
        EXPECT_EQ(ghost->Cells.front(), trip.Start);
        EXPECT_EQ(ghost->Cells.back(), trip.End);
        // Cells holds the starting cell too, so a ghost that visits three cells has made two
        // motions.
        walked += ghost->Cells.size() - 1;
    }
    // If no trip's par took more than one motion, the sum could not exceed the number of trips,
    // and the walks above would have proved little about chaining motions.
    EXPECT_GT(walked, recording->Trips().size()) << "no trip's par took more than one motion";
}

TEST(Coach, ATripOffTheMapHasNoGhost) {
    const client::TheCode code(testing_support::MatchCodeText);
    client::Par par(code);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This value is finite, so a check for NaN or infinity alone lets it through, yet converting
    // it to an integer before a range check would be undefined behaviour.
    const float huge = std::numeric_limits<float>::max();
    // Each pair spoils one coordinate and keeps the other end at a valid spot, so both the start
    // and the end have to be checked, for NaN as well as for size.
    for (const auto& [start, end] : std::vector<std::pair<Position, Position>>{
             {{nan, 352}, {96, 352}}, {{96, 352}, {96, nan}}, {{-huge, 352}, {96, 352}}, {{96, 352}, {96, 1e9F}}}) {
        RecordedTrip trip;
        trip.Start = start;
        trip.End = end;
        EXPECT_FALSE(client::WalkPar(par, code, trip).has_value()) << start.X << "," << start.Y << " " << end.X << ","
                                                                    << end.Y;
    }
}

// StopsOf answers with one flag per trip, in trip order. For costs 0, 3, 1, 5, 2 the flags fall on
// 5, 3 and 2; the 1 is left out although it is above par. A trip that costs nothing gets no flag
// even when fewer than three are set.
TEST(Coach, CostlyStopsAreTheThreeCostliestTripsThatCostAnything) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> costs;
        std::vector<bool> stops;
    };
    const std::vector<Case> cases{
        {"the three largest", {0, 3, 1, 5, 2}, {false, true, false, true, true}},
        {"of equal costs, the earlier", {2, 2, 2, 2}, {true, true, true, false}},
        {"none at par", {0, 1, 0}, {false, true, false}},
        {"no trips", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<RecordedTrip> trips;
        for (const std::int64_t cost : c.costs) {
            RecordedTrip trip;
            // A trip's cost is the keys typed beyond par, so with par fixed at 2 a cost of 3
            // becomes a KeyCount of 5.
            trip.Par = 2;
            trip.KeyCount = 2 + cost;
            trips.push_back(trip);
        }
        EXPECT_EQ(client::StopsOf(trips, CoachStops::Costly), c.stops) << c.name;
        // Every also flags the trips at par, and gives an empty list when there are no trips.
        EXPECT_EQ(client::StopsOf(trips, CoachStops::Every), std::vector<bool>(trips.size(), true)) << c.name;
    }
}

// Three trips of the local player: one at par, two beyond it.
std::shared_ptr<const MatchRecording> ThreeTrips() {
    MatchRecording recording(testing_support::DefaultStart());
    const Position start{96, 352};
    // The fields are start and end time in ms, the two positions, the keys typed with their count,
    // and par's keys with their count. The three trips cost 0, 2 and 2 keys, and the gaps between
    // them keep each end apart from the next start.
    recording.AddTrip({1000, 1500, start, {96, 416}, "j", 1, "j", 1});
    recording.AddTrip({3000, 4000, start, {96, 544}, "jjjj", 4, "3j", 2});
    recording.AddTrip({6000, 7000, start, {160, 352}, "llll", 4, "ll", 2});
    // The recording runs 3000 ms past the last trip, so reaching its end is distinct from holding
    // at that trip's end.
    recording.SetEndMs(10000);
    return std::make_shared<const MatchRecording>(recording);
}

std::shared_ptr<const client::TheCode> Page() {
    return std::make_shared<const client::TheCode>(testing_support::MatchCodeText);
}

TEST(Playback, KeysMoveTheDriverAsTheySay) {
    using enum PlaybackKey;
    struct Case {
        const char* name;
        std::vector<PlaybackKey> keys;
        float thenMs;  // a frame after the keys
        double nowMs;  // where the driver stands, to within a frame below
        double speed;
        bool paused;
    };
    // The times follow from speed times frame: 400 ms at 2x is 800, at 0.5x 200. Cases that let
    // time pass without a jump stay short of 1500, where the first trip ends and the coach would
    // hold.
    const std::vector<Case> cases{
        {"Space pauses", {Pause}, 500, 0, 1, true},
        {"Space again resumes", {Pause, Pause}, 500, 500, 1, false},
        {"+ doubles the speed", {Faster}, 400, 800, 2, false},
        {"+ stops at 8x", {Faster, Faster, Faster, Faster, Faster}, 0, 0, 8, false},
        {"- halves it", {Slower}, 400, 200, 0.5, false},
        {"- stops at 0.25x", {Slower, Slower, Slower, Slower}, 0, 0, 0.25, false},
        {"Right: the first trip's start", {NextTrip}, 0, 1000, 1, false},
        {"Right twice: the second's", {NextTrip, NextTrip}, 0, 3000, 1, false},
        {"Right past the last trip stays", {NextTrip, NextTrip, NextTrip, NextTrip}, 0, 6000, 1, false},
        {"Left: the trip before", {NextTrip, NextTrip, PreviousTrip}, 0, 1000, 1, false},
        {"Left before the first trip stays", {NextTrip, PreviousTrip}, 0, 1000, 1, false},
        {"a jump keeps the pause", {Pause, NextTrip}, 300, 1000, 1, true},
    };
    for (const Case& c : cases) {
        Playback playback(ThreeTrips(), Page());
        // Press returns true when the playback is to be left, so the other keys must return false.
        for (const PlaybackKey key : c.keys) EXPECT_FALSE(playback.Press(key)) << c.name;
        playback.Update(c.thenMs);
        // The driver moves in whole replay frames and may stand up to one frame short of the time
        // asked for, but not beyond it.
        EXPECT_LE(playback.Driver().NowMs(), c.nowMs) << c.name;
        EXPECT_GT(playback.Driver().NowMs(), c.nowMs - ReplayFrameMs) << c.name;
        EXPECT_EQ(playback.Speed(), c.speed) << c.name;
        EXPECT_EQ(playback.Paused(), c.paused) << c.name;
    }
    Playback playback(ThreeTrips(), Page());
    EXPECT_TRUE(playback.Press(Leave));
}

TEST(Playback, LeftFromTheMiddleOfATripGoesBackToItsStart) {
    Playback playback(ThreeTrips(), Page());
    playback.Press(PlaybackKey::NextTrip);
    playback.Press(PlaybackKey::NextTrip);
    playback.Update(400);
    // Makes sure the driver is well inside the second trip; standing at its start, the same key
    // would go to the first trip instead.
    ASSERT_GT(playback.Driver().NowMs(), 3300);
    playback.Press(PlaybackKey::PreviousTrip);
    EXPECT_LE(playback.Driver().NowMs(), 3000);
    EXPECT_GT(playback.Driver().NowMs(), 3000 - ReplayFrameMs);
}

// Runs frames of 16 ms until the coach holds, or the recording ends.
void PlayToAHold(Playback& playback) {
    // The limit of 2000 frames is 32000 ms, more than the 10000 of the recording, so a driver that
    // got stuck fails the caller's checks instead of looping for ever.
    for (int i = 0; i < 2000 && !playback.Hold() && !playback.Driver().AtEnd(); ++i) playback.Update(16);
}

TEST(Playback, TheCoachHoldsAtTheEndOfATripAndTheGhostWalksParsPath) {
    Playback playback(ThreeTrips(), Page());
    PlayToAHold(playback);
    ASSERT_TRUE(playback.Hold().has_value());
    EXPECT_EQ(playback.Hold()->TripIndex, 0U);
    EXPECT_EQ(playback.Hold()->Text, client::AtParText);
    EXPECT_FALSE(playback.GhostAt().has_value()) << "a trip at par has no ghost";
    EXPECT_GE(playback.Driver().NowMs(), 1500);

    playback.Update(client::AtParHoldMs);
    EXPECT_FALSE(playback.Hold().has_value()) << "the mark shows for a moment";
    PlayToAHold(playback);
    ASSERT_TRUE(playback.Hold().has_value());
    EXPECT_EQ(playback.Hold()->TripIndex, 1U);
    EXPECT_EQ(playback.Hold()->Text, "you: jjjj (4) \u00b7 par: 3j (2)");
    const double heldAt = playback.Driver().NowMs();
    EXPECT_GE(heldAt, 4000);
    EXPECT_LT(heldAt, 4000 + 2 * ReplayFrameMs);
    EXPECT_EQ(playback.GhostAt(), (Position{96, 352})) << "the ghost starts where the trip did";
    ASSERT_TRUE(playback.Hold()->Ghost.has_value());
    // The ghost makes one step per motion, one fewer than its cells, so steps times GhostStepMs
    // brings it exactly to the last cell.
    const std::size_t steps = playback.Hold()->Ghost->Cells.size() - 1;
    playback.Update(static_cast<float>(steps) * client::GhostStepMs);
    EXPECT_EQ(playback.GhostAt(), (Position{96, 544})) << "the ghost ends where the trip did";
    playback.Update(client::CoachHoldMs + client::GhostRestMs);
    // The update that ends the hold gives none of its time to the match either.
    EXPECT_EQ(playback.Driver().NowMs(), heldAt) << "the match stands still while the coach holds";
    EXPECT_FALSE(playback.Hold().has_value());

    // A key ends a hold; Space only that.
    PlayToAHold(playback);
    ASSERT_TRUE(playback.Hold().has_value());
    EXPECT_EQ(playback.Hold()->TripIndex, 2U);
    // During a hold Space is used up by ending it, so the playback must not be paused afterwards.
    playback.Press(PlaybackKey::Pause);
    EXPECT_FALSE(playback.Hold().has_value());
    EXPECT_FALSE(playback.Paused());
}

TEST(Playback, WithTheCoachOffOrOnlyAtCostlyTripsItHoldsLess) {
    Playback off(ThreeTrips(), Page());
    off.Press(PlaybackKey::Coach);
    PlayToAHold(off);
    EXPECT_FALSE(off.Hold().has_value());
    // AtEnd tells a playback that ran through without holding from one that merely used up the
    // helper's frames.
    EXPECT_TRUE(off.Driver().AtEnd());

    // The costs are 0, 2 and 2, so Costly flags the second and third trips and the first hold
    // comes at index 1.
    Playback costly(ThreeTrips(), Page(), CoachStops::Costly);
    PlayToAHold(costly);
    ASSERT_TRUE(costly.Hold().has_value());
    EXPECT_EQ(costly.Hold()->TripIndex, 1U) << "the trip at par is passed";
}

}  // namespace
