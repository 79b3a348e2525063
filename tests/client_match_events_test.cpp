// What the client does with each command the server relays: the start and
// end of a match, the opponent's moves, deaths and respawns, damage to the
// local player, and the kill count up to the win.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using client::Position;
using protocol::MessageGameStart;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerRespawn;
using protocol::MessagePlayerTeleport;
using protocol::NetworkMessage;
using protocol::Record;
using testing::ElementsAre;
using testing_support::ClientMatch;
using testing_support::DefaultStart;
using testing_support::Sent;
using testing_support::SentCommand;

// NaN compares false with every number, so a bounds check written as "reject if below 0 or above
// the edge" would let it through. The cases below use it to require that such a position is turned
// down too.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
// Largest is finite, so it passes a check that looks for NaN and infinity alone, yet it lies far
// off the map and arithmetic on it can overflow to infinity.
constexpr float Largest = std::numeric_limits<float>::max();
// The negation of Int64Min does not fit in 64 bits. Taking it away from a health of 100 would give
// 100 + 2^63, past Int64Max, which is why the damage cases expect a saturated result.
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

// The opponent starts at (1184, 672).
const Position OpponentStart{1184, 672};

// A received command and its record, if it has one.
struct Event {
    NetworkMessage code;
    // Left empty, written {} in the tables, it means that the command arrives with no payload,
    // which for some commands is normal and for others is a malformed message.
    std::optional<Record> record;
};

// Picks the overload of Receive by whether a record is present, so a command without one arrives
// as such and not with some default record in its place.
void Deliver(ClientMatch& match, const Event& event) {
    if (event.record) {
        match.Receive(event.code, *event.record);
    } else {
        match.Receive(event.code);
    }
}

// Runs the same start twice, once on a session that waits on a link and once on one that has never
// been connected, and expects the same match from both. A start is therefore not tied to the
// waiting state.
TEST(MatchStart, StartRecordEntersPlayAndMakesThePlayers) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "waiting" : "on the menu");
        testing_support::RecordingLink link;
        client::Session session(std::make_shared<const client::TheCode>(""));
        if (connected) session.Connected(link.Make());
        const MessageGameStart start{7, "data/player2.png", 1184, 1248, 8, "data/player1.png", 32, 32};
        const Record record = start;
        // Capturing begins after Connected, so the exact list expected below holds just the line
        // that the start itself logs.
        testing_support::LogCapture log;
        session.handleUserEvent(protocol::MsgGameStart, &record);
        EXPECT_THAT(log.Messages(), ElementsAre(std::string(client::StartGameLine)));
        EXPECT_EQ(session.State(), client::GameStatePlaying);
        // An assertion that ends the test here, because the next line dereferences the pointer.
        ASSERT_NE(session.CurrentMatch(), nullptr);
        const client::Match& match = *session.CurrentMatch();
        EXPECT_EQ(match.StartMessage(), start);
        EXPECT_TRUE(match.LocalPlayer().me());
        EXPECT_FALSE(match.OtherPlayer().me());
        EXPECT_EQ(match.LocalPlayer().Position(), (Position{1184, 1248}));
        // The start position is checked apart from the current one because it has a use of its own
        // later: it is where the local player comes back after a death.
        EXPECT_EQ(match.LocalPlayer().StartPosition(), (Position{1184, 1248}));
        EXPECT_EQ(match.OtherPlayer().Position(), (Position{32, 32}));
        // A view that followed the player down to Y 1248 would run past the bottom of the map. Its
        // Y stops at 560, since 560 + 720 reaches the map's lower edge at 1280.
        EXPECT_EQ(match.View(), (client::Camera{0, 560, 1280, 720}));
    }
}

// Covers both ways a start can lack its data: no record at all, and a record of another command's
// type. Each must leave the session waiting with no match made, so that a proper start can still
// follow.
TEST(MatchStart, StartWithoutItsRecordIsIgnored) {
    testing_support::RecordingLink link;
    client::Session session(std::make_shared<const client::TheCode>(""));
    session.Connected(link.Make());
    session.handleUserEvent(protocol::MsgGameStart, nullptr);
    // A well-formed record, but of the damage type. The command code alone must not decide how the
    // payload is read.
    const Record wrong = MessagePlayerDamage{5};
    session.handleUserEvent(protocol::MsgGameStart, &wrong);
    EXPECT_EQ(session.State(), client::GameStateWaiting);
    EXPECT_EQ(session.CurrentMatch(), nullptr);
}

// Each case puts the opponent's copy into some state, delivers one move and then lets time pass. A
// step is 64 units, so left from (1184, 672) ends at (1120, 672). The target is dropped even where
// no teleport starts, as with a move off the map or one of a dead copy.
TEST(OpponentMoves, StartTheCopysTeleportAndAlwaysDropTheTarget) {
    const auto none = [](ClientMatch&) {};
    const struct {
        const char* name;
        std::function<void(ClientMatch&)> prepare;
        Event event;
        std::optional<Position> to;  // none: no teleport starts
    } cases[] = {
        {"step left", none, {protocol::MsgMoveLeft, {}}, Position{1120, 672}},
        {"step right", none, {protocol::MsgMoveRight, {}}, Position{1248, 672}},
        {"step up", none, {protocol::MsgMoveUp, {}}, Position{1184, 608}},
        {"step down", none, {protocol::MsgMoveDown, {}}, Position{1184, 736}},
        {"teleport", none, {protocol::MsgTeleport, MessagePlayerTeleport{64, 128}}, Position{64, 128}},
        {"teleport to the map's corners", none, {protocol::MsgTeleport, MessagePlayerTeleport{0, 1280}},
         Position{0, 1280}},
        {"teleport off the map", none, {protocol::MsgTeleport, MessagePlayerTeleport{-1, 128}}, std::nullopt},
        {"teleport to NaN", none, {protocol::MsgTeleport, MessagePlayerTeleport{NaN, NaN}}, std::nullopt},
        {"teleport to infinity", none, {protocol::MsgTeleport, MessagePlayerTeleport{Infinity, -Infinity}},
         std::nullopt},
        {"step off the map", [](ClientMatch& m) { client::Scene::StandAt(m.Opponent(), {1248, 672}); },
         {protocol::MsgMoveRight, {}}, std::nullopt},
        {"step while the copy still teleports waits its turn",
         [](ClientMatch& m) { m.Opponent().StartTeleport(1184, 608); }, {protocol::MsgMoveLeft, {}},
         Position{1120, 608}},
        {"step of a dead copy", [](ClientMatch& m) { m.Opponent().Die(); }, {protocol::MsgMoveLeft, {}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        // Sets up a target and a partly typed word before the move, so the checks for no target,
        // normal mode and an empty word below show a change and not just the initial state.
        match.Attack();
        match.Press(SDLK_c);
        c.prepare(match);
        // Read after prepare, since a case may have moved the copy: the one stepping off the map
        // stands at X 1248 by now, and that is where it has to remain.
        const Position before = match.Opponent().Position();
        Deliver(match, c.event);
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
        EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
        EXPECT_EQ(match.Core().Attack().CurrentWord(), "");
        EXPECT_TRUE(match.sent.empty());
        EXPECT_EQ(match.Opponent().Position(), before) << "a move is a teleport, never instant";
        // In the case that waits its turn this is true already from the teleport begun in prepare.
        // There the final position is the real proof: the step counts from where the running
        // teleport ends, (1184, 608), and so leads to (1120, 608) and not to (1120, 672).
        EXPECT_EQ(match.Opponent().teleporting(), c.to.has_value());
        // 200 frames of 16 ms are 3.2 seconds, enough for a teleport, and for one queued behind
        // it, to finish.
        match.Frames(200, 16);
        EXPECT_EQ(match.Opponent().Position(), c.to.value_or(before));
    }
}

// A step is relative and needs the playing state, while a teleport carries its own destination and
// is applied after leaving to the menu as well. The second half of the test pins down that
// difference.
TEST(OpponentMoves, StepsAreIgnoredOutsideThePlayingState) {
    for (const NetworkMessage code :
         {protocol::MsgMoveLeft, protocol::MsgMoveRight, protocol::MsgMoveUp, protocol::MsgMoveDown}) {
        SCOPED_TRACE(protocol::CommandText(code));
        ClientMatch match;
        // The target is set so that it can be seen to survive. In play a step drops it even when
        // the copy cannot move, so a target still held means the step was not handled even in
        // part.
        match.Press(SDLK_n);
        match.session.leaveToMenu();  // the match stays as it was left
        match.Receive(code);
        EXPECT_FALSE(match.Opponent().teleporting());
        EXPECT_NE(match.Core().Attack().CurrentTarget(), nullptr) << "ignored completely";
    }
    // An absolute teleport acts in every state.
    ClientMatch match;
    // Uses a new match, as those in the loop have already received a step.
    match.session.leaveToMenu();
    match.Receive(protocol::MsgTeleport, MessagePlayerTeleport{64, 128});
    EXPECT_TRUE(match.Opponent().teleporting());
}

// Unlike a move, a respawn sets the position without a teleport, and it restores life, full health
// and the sprite together.
TEST(OpponentRespawn, PlacesTheCopyAtOnce) {
    ClientMatch match;
    // The copy has to be dead first, otherwise the checks for life and health would hold without
    // the respawn doing anything.
    match.Receive(protocol::MsgKilled);
    match.Frames(70, 16);  // the opponent comes back a second after its death
    match.Receive(protocol::MsgRespawn, MessagePlayerRespawn{96, 1248});
    client::Player& copy = match.Opponent();
    EXPECT_EQ(copy.Position(), (Position{96, 1248}));
    EXPECT_TRUE(copy.IsAlive());
    EXPECT_EQ(copy.health(), 100);
    EXPECT_TRUE(copy.drawTexture());
    EXPECT_FALSE(copy.teleporting());
    EXPECT_EQ(match.Me().Kills(), 1u);
    // The opponent's respawn is applied here without an answer. Only the local player's own
    // respawn is sent out.
    EXPECT_TRUE(match.sent.empty());

    // A respawn position is used as it arrives, even off the map.
    match.Receive(protocol::MsgRespawn, MessagePlayerRespawn{-500, 1e30F});
    // Exact comparison of floats is right here, as the position is meant to be stored unchanged,
    // without clamping to the map.
    EXPECT_EQ(copy.Position(), (Position{-500, 1e30F}));
    match.Frames(3, 16);
    match.Press(SDLK_n);
    // With the copy this far outside the map, the key that picks a target finds none.
    EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
}

// The command reports the opponent's own death, so it adds a kill to the local player, here from 3
// to 4, and starts the death flash on the copy: a 1 by 1 square at full opacity, with 1000 ms on
// the respawn timer.
TEST(OpponentDeath, CountsTheKillAndKillsTheCopy) {
    ClientMatch match;
    client::Scene::SetKills(match.Core(), 3);
    match.Attack();
    match.Receive(protocol::MsgKilled);
    EXPECT_EQ(match.Me().Kills(), 4u);
    EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
    EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
    const client::Player& copy = match.Opponent();
    EXPECT_FALSE(copy.IsAlive());
    EXPECT_TRUE(copy.dying());
    EXPECT_EQ(copy.health(), 0);
    EXPECT_EQ(copy.teleportRectW(), 1);
    EXPECT_EQ(copy.teleportRectH(), 1);
    EXPECT_EQ(copy.teleportAlpha(), 255);
    EXPECT_EQ(copy.respawnTime(), 1000);
    EXPECT_FALSE(match.Core().ShowEndScreen());
    EXPECT_TRUE(match.sent.empty());

    // 3.2 seconds are well past the 1000 ms timer. The copy must not revive by itself as the local
    // player does, because the position it returns to comes with the opponent's respawn command.
    match.Frames(200, 16);
    EXPECT_FALSE(copy.IsAlive()) << "the copy waits for the opponent's respawn";
    EXPECT_TRUE(match.sent.empty());
}

// Starts at 9 kills so that a single death reaches the winning 10. The winner is the side that
// sends the game end, and the other client takes the same command as its loss.
TEST(OpponentDeath, TenthKillWinsAndSendsTheGameEndOnce) {
    ClientMatch match;
    client::Scene::SetKills(match.Core(), 9);
    // Opens the code view, so that the check further down shows the end screen closing it.
    match.Press(SDLK_F1);
    match.Receive(protocol::MsgKilled);
    EXPECT_EQ(match.Me().Kills(), 10u);
    EXPECT_EQ(match.sent, std::vector{Sent(protocol::MsgGameEnd)});
    EXPECT_TRUE(match.Core().ShowEndScreen());
    EXPECT_TRUE(match.Core().LocalPlayerWon());
    EXPECT_FALSE(match.Core().ShowTheCode());

    // A further kill arriving after the win must neither raise the count to 11 nor send a second
    // game end.
    match.Receive(protocol::MsgKilled);
    EXPECT_EQ(match.Me().Kills(), 10u);
    EXPECT_EQ(match.sent.size(), 1u);
}

// A match started from the menu has no link on which to send the game end. The win has to be
// recorded all the same and must not depend on the sending.
TEST(OpponentDeath, TenthKillWithoutALinkStillWins) {
    client::Session session(std::make_shared<const client::TheCode>(""));
    const Record start = DefaultStart();
    session.handleUserEvent(protocol::MsgGameStart, &start);  // straight from the menu: no link
    client::Scene::SetKills(*session.CurrentMatch(), 9);
    session.handleUserEvent(protocol::MsgKilled, nullptr);
    const client::Match& match = *session.CurrentMatch();
    EXPECT_TRUE(match.ShowEndScreen());
    EXPECT_TRUE(match.LocalPlayerWon());
}

// The command alone decides the outcome: a received game end is a loss, since the side that
// reached 10 kills sends it, and an opponent who left gives a win. Neither one is answered with a
// message.
TEST(MatchEnd, GameEndLosesAndOpponentLeftWins) {
    const struct {
        const char* name;
        NetworkMessage code;
        bool won;
        std::vector<std::string> log;
    } cases[] = {
        {"game end", protocol::MsgGameEnd, false, {std::string(client::GameEndLine)}},
        {"opponent left", protocol::MsgOpponentLeft, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        client::Scene::SetKills(match.Core(), 7);  // more than the opponent has: the end screen does not care
        match.Press(SDLK_F1);
        ASSERT_TRUE(match.Core().ShowTheCode());
        testing_support::LogCapture log;
        match.Receive(c.code);
        // The match's report follows in lines of its own.
        std::vector<std::string> messages = log.Messages();
        // Finds where the report begins. Everything from there on is cut off, so what is left to
        // compare are the lines logged before it: one for a game end, none when the opponent left.
        const auto report = std::find_if(messages.begin(), messages.end(),
                                         [](const std::string& line) { return line.starts_with("report: "); });
        EXPECT_NE(report, messages.end()) << "the report is logged";
        // If no report was found, the iterator equals end() and this erases an empty range, so the
        // remaining checks still run.
        messages.erase(report, messages.end());
        EXPECT_EQ(messages, c.log);
        EXPECT_TRUE(match.Core().ShowEndScreen());
        EXPECT_EQ(match.Core().LocalPlayerWon(), c.won);
        EXPECT_FALSE(match.Core().ShowTheCode());
        EXPECT_TRUE(match.sent.empty());
    }
}

// Once the match is over its result is frozen. The events include the opposite ending, damage that
// would kill, and a new start, and none may alter the winner, the kills, the health, the opponent
// or the start record.
TEST(MatchEnd, EveryEventIsIgnoredWhileTheEndScreenShows) {
    const Event events[] = {
        {protocol::MsgOpponentLeft, {}},
        {protocol::MsgGameEnd, {}},
        {protocol::MsgKilled, {}},
        {protocol::MsgDamage, MessagePlayerDamage{100}},
        {protocol::MsgMoveLeft, {}},
        {protocol::MsgTeleport, MessagePlayerTeleport{64, 64}},
        {protocol::MsgRespawn, MessagePlayerRespawn{64, 64}},
        {protocol::MsgGameStart, Record(MessageGameStart{5, "a", 1, 1, 6, "b", 2, 2})},
    };
    for (const NetworkMessage ending : {protocol::MsgGameEnd, protocol::MsgOpponentLeft}) {
        ClientMatch match;
        client::Scene::SetKills(match.Core(), 4);
        match.Attack();
        match.Receive(ending);
        const bool won = match.Core().LocalPlayerWon();
        // The events go to one and the same match in turn, so an effect left behind by one would
        // also show in the checks after the next.
        for (const Event& event : events) {
            SCOPED_TRACE(protocol::CommandText(event.code));
            Deliver(match, event);
            EXPECT_TRUE(match.Core().ShowEndScreen());
            EXPECT_EQ(match.Core().LocalPlayerWon(), won);
            // The end screen is part of the playing state, which is why the state alone cannot
            // tell whether events should still be applied.
            EXPECT_EQ(match.session.State(), client::GameStatePlaying);
            EXPECT_EQ(match.Core().StartMessage(), DefaultStart());
            EXPECT_EQ(match.Me().Kills(), 4u);
            EXPECT_EQ(match.Me().health(), 100);
            EXPECT_FALSE(match.Opponent().teleporting());
            EXPECT_EQ(match.Opponent().Position(), OpponentStart);
            // The target chosen before the end is still held. Opponent moves drop it during play,
            // so this shows that the step and the teleport were discarded before they reached that
            // point.
            EXPECT_EQ(match.Core().Attack().CurrentTarget(), &match.Opponent());
            EXPECT_TRUE(match.sent.empty());
        }
    }
}

// Health is reduced by the amount and kept between 0 and Int64Max: 100 - 14 gives 86, 100 - 1000
// stops at 0, and -20 heals to 120, as 100 is no upper limit. Int64Min would add 2^63, which does
// not fit, so the result stays at Int64Max.
TEST(LocalDamage, HurtsAndKillsTheLocalPlayer) {
    const struct {
        const char* name;
        std::int64_t amount;
        std::int64_t health;
        bool dies;
    } cases[] = {
        {"a word's damage", 14, 86, false},
        {"exactly the health", 100, 0, true},
        {"more than the health", 1000, 0, true},
        {"largest amount", Int64Max, 0, true},
        {"negative amount heals", -20, 120, false},
        {"smallest amount saturates", Int64Min, Int64Max, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        match.Attack();
        match.Receive(protocol::MsgDamage, MessagePlayerDamage{c.amount});
        EXPECT_EQ(match.Me().health(), c.health);
        EXPECT_EQ(match.Me().IsAlive(), !c.dies);
        // The client whose player dies is the one to announce it; damage that is survived sends
        // nothing.
        EXPECT_EQ(match.sent, c.dies ? std::vector{Sent(protocol::MsgKilled)} : std::vector<SentCommand>{});
        EXPECT_EQ(match.Core().Attack().CurrentTarget() == nullptr, c.dies) << "only a death drops the target";
        // 70 frames of 16 ms make 1120 ms, past the 1000 ms respawn time, so a player killed above
        // is alive again by the check below.
        match.Frames(70, 16);
        EXPECT_TRUE(match.Me().IsAlive());
    }
}

// A death is reported once: damage that reaches a player already dead, a
// word that was on its way or a hostile burst, changes nothing and sends
// nothing, until the player is back.
TEST(LocalDamage, ADeadPlayerIsNotKilledAgain) {
    const struct {
        const char* name;
        int records;
    } cases[] = {
        {"the killing word and one more on its way", 1},
        {"a burst", 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        match.Receive(protocol::MsgDamage, MessagePlayerDamage{100});
        // Moves the respawn timer off its starting value. Without this frame, a later hit that
        // restarted the timer would leave the same value and go unnoticed.
        match.Frame(16);
        const float respawnIn = match.Me().respawnTime();
        for (int i = 0; i < c.records; ++i) match.Receive(protocol::MsgDamage, MessagePlayerDamage{10});
        EXPECT_EQ(match.TakeSent(), std::vector{Sent(protocol::MsgKilled)});
        EXPECT_FALSE(match.Me().IsAlive());
        EXPECT_EQ(match.Me().health(), 0);
        EXPECT_EQ(match.Me().respawnTime(), respawnIn) << "the respawn is not put off";

        match.Frames(70, 16);
        ASSERT_TRUE(match.Me().IsAlive());
        // Throws away the respawn message sent during those frames, so the next check sees only
        // what the second death sends.
        match.TakeSent();
        match.Receive(protocol::MsgDamage, MessagePlayerDamage{100});
        EXPECT_EQ(match.TakeSent(), std::vector{Sent(protocol::MsgKilled)}) << "back alive, it can die again";
    }
}

// The local player's respawn leaves on the match's link, once a death, its
// log line printing each coordinate in its shortest form.
TEST(LocalDamage, TheRespawnIsReportedOnTheMatchsLink) {
    MessageGameStart start = DefaultStart();
    // A fractional X beside a whole Y shows both forms in the log line: 32.5 keeps its fraction
    // and 1248 prints without a decimal point.
    start.MyPosX = 32.5F;
    start.MyPosY = 1248;
    ClientMatch match(start);
    testing_support::LogCapture log;
    match.Receive(protocol::MsgDamage, MessagePlayerDamage{100});
    // 62 frames of 16 ms are 992 ms, just short of the 1000, so the death is still the only thing
    // sent.
    match.Frames(62, 16);
    EXPECT_EQ(match.TakeSent(), std::vector{Sent(protocol::MsgKilled)});
    match.Frame(16);  // 1000 ms of 16 ms frames end in the 63rd
    EXPECT_TRUE(match.Me().IsAlive());
    EXPECT_EQ(match.TakeSent(), std::vector{Sent(protocol::MsgRespawn, MessagePlayerRespawn{32.5F, 1248})});
    EXPECT_EQ(log.Count("send respawn: {32.5 1248}"), 1u);
    // Another 1600 ms, long enough for a timer that had wrongly started over to send a second
    // respawn.
    match.Frames(100, 16);
    EXPECT_TRUE(match.TakeSent().empty()) << "one death, one report";
}

// A command is applied only when its code is known and its record has the type that belongs to it.
// The unknown code 0xFF comes with a proper damage record of 100, which would kill the player if
// the record's type were enough to act on.
TEST(IgnoredEvents, UnknownCodesAndMismatchedRecords) {
    const Event events[] = {
        {NetworkMessage('x'), {}},
        {NetworkMessage(0), {}},
        {NetworkMessage(0xFF), MessagePlayerDamage{100}},
        {protocol::MsgDamage, {}},
        {protocol::MsgDamage, MessagePlayerRespawn{1, 2}},
        {protocol::MsgRespawn, {}},
        {protocol::MsgTeleport, {}},
        {protocol::MsgTeleport, MessagePlayerDamage{64}},
    };
    for (const Event& event : events) {
        SCOPED_TRACE(protocol::CommandText(event.code));
        ClientMatch match;
        match.Attack();
        Deliver(match, event);
        // A teleport drops the target even if its destination is refused, so keeping the target
        // shows that a teleport with no record, or the wrong one, is ignored altogether.
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), &match.Opponent());
        EXPECT_EQ(match.Me().health(), 100);
        EXPECT_FALSE(match.Opponent().teleporting());
        EXPECT_EQ(match.Opponent().Position(), OpponentStart);
        EXPECT_FALSE(match.Core().ShowEndScreen());
        EXPECT_TRUE(match.sent.empty());
    }
}

// Commands and keys that come between connecting and the start must be discarded, not saved up for
// the match that follows.
TEST(IgnoredEvents, BeforeTheMatchStarts) {
    const Event events[] = {
        {protocol::MsgDamage, MessagePlayerDamage{100}},
        {protocol::MsgKilled, {}},
        {protocol::MsgRespawn, MessagePlayerRespawn{64, 64}},
        {protocol::MsgTeleport, MessagePlayerTeleport{64, 64}},
        {protocol::MsgMoveLeft, {}},
        {protocol::MsgMoveDown, {}},
    };
    // The fixture begins with a match in progress; connecting again is what brings the session
    // back to waiting, with no match.
    ClientMatch match;
    match.Connect();  // a new link, waiting for its match
    ASSERT_EQ(match.session.CurrentMatch(), nullptr);
    for (const Event& event : events) Deliver(match, event);
    // Keys before the match starts do nothing either (but Escape, which leaves).
    for (const SDL_Keycode key : {SDLK_l, SDLK_0, SDLK_n, SDLK_F12, SDLK_i}) {
        match.Press(key);
        match.Release(key);
    }
    EXPECT_TRUE(match.sent.empty());
    EXPECT_EQ(match.session.State(), client::GameStateWaiting);

    match.Receive(protocol::MsgGameStart, DefaultStart());
    EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
    EXPECT_EQ(match.session.State(), client::GameStatePlaying);
    // Runs one update before the checks, so a move or damage held back from the waiting time would
    // have its chance to show.
    match.Frame(16);
    EXPECT_EQ(match.Me().Kills(), 0u);
    EXPECT_EQ(match.Me().health(), 100);
    EXPECT_TRUE(match.Opponent().IsAlive());
    EXPECT_FALSE(match.Opponent().teleporting());
    EXPECT_EQ(match.Opponent().Position(), OpponentStart);
}

// Fills the first match with state of many kinds, such as kills, a direction, a pending key, a
// target and a typed word, and then checks that a second match in the same session carries none of
// it over.
TEST(SecondMatch, StartsAfresh) {
  // A count and a first g cannot both wait: each clears the other.
  for (const SDL_Keycode pending : {SDLK_4, SDLK_g}) {
    SCOPED_TRACE(pending == SDLK_g ? "g pending" : "count pending");
    ClientMatch match;
    client::Scene::SetKills(match.Core(), 3);
    // Leaves the local player facing or moving right, which the check of Direction().Right in the
    // second match relies on.
    match.Press(SDLK_l);
    match.Press(pending);
    match.Attack();
    match.Press(SDLK_c);
    match.Receive(protocol::MsgGameEnd);
    match.session.leaveToMenu();
    // Leaving to the menu closes the first match's link, and does so exactly once.
    EXPECT_EQ(match.closes, 1);

    match.Connect();
    MessageGameStart second{3, "data/player2.png", 1184, 1248, 4, "data/player1.png", 96, 32};
    match.Receive(protocol::MsgGameStart, second);
    // Taken only after the second start: a reference to the first match would no longer refer to
    // the current one.
    const client::Match& game = match.Core();
    EXPECT_EQ(match.session.State(), client::GameStatePlaying);
    EXPECT_FALSE(game.ShowEndScreen());
    EXPECT_FALSE(game.LocalPlayerWon());
    EXPECT_EQ(game.Attack().CurrentTarget(), nullptr);
    EXPECT_TRUE(game.Attack().CurrentTargetWords().empty());
    EXPECT_EQ(game.Attack().CurrentWord(), "");
    EXPECT_EQ(game.Keys().Count(), "");
    EXPECT_FALSE(game.Keys().PendingG());
    EXPECT_EQ(game.Mode(), client::GameModeNormal);

    // Frames of no duration run the update without letting time pass, so a movement left from the
    // first match would show up while nothing new can progress.
    match.Frame(0);
    match.Frame(0);
    EXPECT_EQ(match.Me().Kills(), 0u);
    EXPECT_EQ(match.Me().Position(), (Position{1184, 1248}));
    EXPECT_EQ(match.Me().StartPosition(), (Position{1184, 1248}));
    EXPECT_FALSE(match.Me().teleporting());
    EXPECT_FALSE(match.Me().Direction().Right);
    EXPECT_EQ(match.Opponent().Position(), (Position{96, 32}));
    EXPECT_EQ(game.View().Y, 560);

    // Empties the list, so the key press below accounts for everything in it.
    match.TakeSent();
    match.Press(SDLK_k);
    EXPECT_EQ(match.sent, std::vector{Sent(protocol::MsgMoveUp)}) << "the new link carries the new match";
  }
}

TEST(HostileValues, NeverUndefinedBehaviour) {
    // Each start record and each event's values come from the network as any
    // value at all. The sanitizer build checks that none of this is undefined.
    const MessageGameStart starts[] = {
        {Int64Min, "", NaN, NaN, Int64Max, "", NaN, -NaN},
        {0, "", Infinity, -Infinity, 0, "", -Infinity, Infinity},
        {0, "", Largest, -Largest, 0, "", -Largest, Largest},
        {0, "", 1e10F, -1e10F, 0, "", 2147483648.0F, -2147483904.0F},
    };
    // The damage events build on one another: Int64Min raises the health to Int64Max, and the
    // Int64Max after it takes away exactly that much and leaves 0, so both ends of the range are
    // reached.
    const Event events[] = {
        {protocol::MsgMoveLeft, {}},
        {protocol::MsgMoveDown, {}},
        {protocol::MsgTeleport, MessagePlayerTeleport{NaN, Infinity}},
        {protocol::MsgTeleport, MessagePlayerTeleport{640, 640}},
        {protocol::MsgDamage, MessagePlayerDamage{Int64Min}},
        {protocol::MsgDamage, MessagePlayerDamage{Int64Max}},
        {protocol::MsgDamage, MessagePlayerDamage{Int64Max}},
        {protocol::MsgKilled, {}},
        {protocol::MsgRespawn, MessagePlayerRespawn{NaN, -Infinity}},
        {protocol::MsgRespawn, MessagePlayerRespawn{Largest, -Largest}},
        {protocol::MsgRespawn, MessagePlayerRespawn{1e10F, -1e10F}},
    };
    // The order forms sequences: two plain g complete a pending g, 1 is a count waiting for the G
    // after it, and n, i and c aim, enter insert mode and type before Escape leaves it.
    const std::vector<client::KeyPress> keys{
        {SDLK_h}, {SDLK_j}, {SDLK_k}, {SDLK_l}, {SDLK_0}, {SDLK_DOLLAR}, {SDLK_g}, {SDLK_g},
        {SDLK_1}, {SDLK_g, KMOD_LSHIFT}, {SDLK_g, KMOD_LSHIFT}, {SDLK_h, KMOD_LSHIFT}, {SDLK_m, KMOD_LSHIFT},
        {SDLK_l, KMOD_LSHIFT}, {SDLK_w}, {SDLK_b}, {SDLK_e}, {SDLK_n}, {SDLK_i}, {SDLK_c}, {SDLK_ESCAPE},
        {SDLK_F12}, {SDLK_n},
    };
    // Besides NaN and the infinities, the starts include 2147483648, which is 2^31 and one past
    // the largest 32-bit int. Converting such a float to int is undefined, so each conversion
    // needs its range checked first.
    for (const MessageGameStart& start : starts) {
        SCOPED_TRACE(fmt::format("{}", start));
        ClientMatch match(start);
        // The events share one match, so each meets whatever extreme positions and health the
        // earlier ones left behind.
        for (const Event& event : events) {
            Deliver(match, event);
            match.Frame(16);
            for (const client::KeyPress& key : keys) {
                match.Press(key.sym, key.mod);
                match.Release(key.sym);
                match.Frame(7);
            }
            // Long frames after the short ones of 16 and 7 ms, so the same values also pass
            // through updates with a large time step.
            match.Frames(5, 300);
            // The two calls in the loop run for their conversions alone and their results are
            // discarded, since a NaN position has no meaningful place on the screen to compare
            // with.
            client::Player* const players[] = {&match.Me(), &match.Opponent()};
            for (client::Player* player : players) {
                (void)player->ScreenPosition(match.Core().View());
                (void)player->HealthBarWidth();
            }
            // The camera does have a definite rule: whatever the player's position, NaN included,
            // it stays on the map, with X at 0 and Y from 0 to 560, the map's 1280 less the view's
            // 720.
            EXPECT_EQ(match.Core().View().X, 0);
            EXPECT_GE(match.Core().View().Y, 0);
            EXPECT_LE(match.Core().View().Y, 560);
        }
    }
}

}  // namespace
