// The editor's commands in a running match: steps and their key latches,
// motions with counts and a pending g, targeting, and the utility keys.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using client::KeyPress;
using client::Position;
using protocol::MessagePlayerRespawn;
using protocol::MessagePlayerTeleport;
using testing_support::ClientMatch;
using testing_support::DefaultStart;
using testing_support::Sent;
using testing_support::SentCommand;

// The local player starts at (96, 352): column 3 of the code's line 5,
// "int main ( void ) {", on the space after "int".
constexpr float X = 96;
// The map's rows are 64 high and a row's y is 32 + 64 * row, so 352 is row 5 counted from 0. G
// counts lines from 1, so "5G" goes to row 4: 32 + 64 * 4 = 288, one row above the player. Columns
// are 32 wide with x = 32 * column, so X = 96 is column 3.
constexpr float Y = 352;

// The expected coordinates are compared with the sent record as they stand, so they must be values
// the client reaches without rounding, such as multiples of 32.
SentCommand TeleportTo(const float x, const float y) {
    return Sent(protocol::MsgTeleport, MessagePlayerTeleport{x, y});
}

// Moves only the local player; the rest of the default start, the opponent included, stays as it
// is. The camera follows the player, so a different y can also change what is in view.
protocol::MessageGameStart StartAt(const float x, const float y) {
    protocol::MessageGameStart start = DefaultStart();
    start.MyPosX = x;
    start.MyPosY = y;
    return start;
}

// A capital G is the g key with Shift held. The left Shift is used here; one row of the first
// table covers the right one.
const KeyPress G{SDLK_g, KMOD_LSHIFT};

// Each row runs on a fresh match and checks three things together: the commands sent, the count
// left over and the pending g. A motion that runs clears both; one out of range sends nothing and
// leaves its digits, as with "21G" on a map of 20 rows (32 + 64 * 19 = 1248 is the last).
TEST(NormalModeMotions, CountsAndPendingG) {
    // Twenty-five nines exceed the range of a 64-bit integer, which ends at 20 digits. The count
    // must therefore be kept as text and fail as out of range, not wrap round to a line that
    // exists.
    const std::string nines(25, '9');
    std::vector<KeyPress> tooLong;
    for (std::size_t i = 0; i < nines.size(); ++i) tooLong.push_back({SDLK_9});
    tooLong.push_back(G);

    // Where a row expects a teleport, x or y shows which part moved: G and gg keep x at 96, while
    // 0, $, w, b and e keep y at 352. For example, w lands on "main" at column 4, 32 * 4 = 128,
    // and e on its last letter at column 7, 32 * 7 = 224.
    const struct {
        const char* name;
        std::vector<KeyPress> keys;
        std::vector<SentCommand> sent;
        std::string count;
        bool gPending;
    } cases[] = {
        {"5G goes to line 5", {{SDLK_5}, G}, {TeleportTo(X, 288)}, "", false},
        {"10G goes to line 10", {{SDLK_1}, {SDLK_0}, G}, {TeleportTo(X, 608)}, "", false},
        {"20G goes to the last line", {{SDLK_2}, {SDLK_0}, G}, {TeleportTo(X, 1248)}, "", false},
        {"21G is out of range and keeps the count", {{SDLK_2}, {SDLK_1}, G}, {}, "21", false},
        {"a count too long for a number is out of range", tooLong, {}, nines, false},
        {"w after 21G moves and clears the count", {{SDLK_2}, {SDLK_1}, G, {SDLK_w}}, {TeleportTo(128, Y)}, "",
         false},
        {"G without a count goes to the last line", {G}, {TeleportTo(X, 1248)}, "", false},
        {"G with the right Shift", {{SDLK_g, KMOD_RSHIFT}}, {TeleportTo(X, 1248)}, "", false},
        {"0 without a count goes to the start of the line", {{SDLK_0}}, {TeleportTo(32, Y)}, "", false},
        {"0 extends a count", {{SDLK_1}, {SDLK_0}}, {}, "10", false},
        {"5gg goes to the first line", {{SDLK_5}, {SDLK_g}, {SDLK_g}}, {TeleportTo(X, 32)}, "", false},
        {"the first g drops the count", {{SDLK_5}, {SDLK_g}}, {}, "", true},
        {"g5g: the digit cancels the g, the next g drops the count", {{SDLK_g}, {SDLK_5}, {SDLK_g}}, {}, "", true},
        {"gg with Caps Lock and Ctrl", {{SDLK_g, KMOD_CAPS}, {SDLK_g, KMOD_LCTRL}}, {TeleportTo(X, 32)}, "", false},
        {"4 alone is a digit", {{SDLK_4}}, {}, "4", false},
        {"4 with the right Shift is a digit", {{SDLK_4, KMOD_RSHIFT}}, {}, "4", false},
        {"4 with the left Shift is $", {{SDLK_4, KMOD_LSHIFT}}, {TeleportTo(1248, Y)}, "", false},
        {"4 with AltGr is $", {{SDLK_4, KMOD_RALT}}, {TeleportTo(1248, Y)}, "", false},
        {"$ key", {{SDLK_DOLLAR}}, {TeleportTo(1248, Y)}, "", false},
        {"$ clears a count", {{SDLK_3}, {SDLK_DOLLAR}}, {TeleportTo(1248, Y)}, "", false},
        {"0 clears a pending g", {{SDLK_g}, {SDLK_0}}, {TeleportTo(32, Y)}, "", false},
        {"m without Shift does nothing", {{SDLK_m}}, {}, "", false},
        {"Shift alone does nothing", {{SDLK_g}, {SDLK_LSHIFT}, {SDLK_RSHIFT}}, {}, "", true},
        {"b from the space after the first word", {{SDLK_b}}, {TeleportTo(32, Y)}, "", false},
        {"e to the end of the next word", {{SDLK_e}}, {TeleportTo(224, Y)}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        // No frame runs between the keys, so a teleport started by one of them is still running
        // when the checks below read it.
        for (const KeyPress& key : c.keys) match.Press(key.sym, key.mod);
        EXPECT_EQ(match.sent, c.sent);
        EXPECT_EQ(match.Core().Keys().Count(), c.count);
        EXPECT_EQ(match.Core().Keys().PendingG(), c.gPending);
        // No row expects more than one command, so the front one is the whole expectation. Its
        // destination must equal the one the local player is moving to, or the two clients would
        // show the player in different places.
        if (!c.sent.empty()) {
            const auto& to = std::get<MessagePlayerTeleport>(*c.sent.front().Record);
            EXPECT_EQ(match.Me().TeleportPosition(), (Position{to.X, to.Y}));
            EXPECT_TRUE(match.Me().teleporting());
        } else {
            EXPECT_FALSE(match.Me().teleporting());
        }
    }
}

// H, M and L with Shift depend on the camera, not on the player's row. Targets stay on the row
// grid: with the camera at 0, L gives 32 + 64 * 11 = 736, and at 64 it gives one row more, 800. At
// 560 the same offset would be 1296, past the map, so L stops at the last row, 1248.
TEST(NormalModeMotions, TopMiddleAndBottomOfTheView) {
    const struct {
        std::int32_t cameraY;
        SDL_Keycode key;
        float y;
    } cases[] = {
        {0, SDLK_h, 32},    {0, SDLK_m, 352},   {0, SDLK_l, 736},    {64, SDLK_h, 96},   {64, SDLK_m, 416},
        {64, SDLK_l, 800},  {560, SDLK_h, 608}, {560, SDLK_m, 928},  {560, SDLK_l, 1248},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera Y " << c.cameraY << ", key " << static_cast<char>(c.key));
        // The default start has the player at 352 and the camera at 24, a distance of 328. Adding
        // 328 to the wanted camera position gives the player's start: 0 gives 328, 560 gives 888.
        ClientMatch match(StartAt(X, static_cast<float>(c.cameraY + 328)));  // the view follows the player
        // Stops the case here if the camera rule changes, since the expected rows below would then
        // mean nothing.
        ASSERT_EQ(match.Core().View().Y, c.cameraY);
        match.Press(c.key, KMOD_RSHIFT);
        EXPECT_EQ(match.sent, std::vector{TeleportTo(X, c.y)});
    }
}

// A motion sends its teleport message even if the player cannot start it. The message carries the
// player's current teleport destination, so a refused motion repeats the previous one, or (0, 0)
// if there has been none. Steps differ: a refused step sends nothing.
TEST(NormalModeMotions, SentEvenWhenTheTeleportCannotStart) {
    {
        SCOPED_TRACE("dead, before any teleport");
        ClientMatch match;
        match.Press(SDLK_F12);
        match.Press(SDLK_n);
        ASSERT_NE(match.Core().Attack().CurrentTarget(), nullptr);
        // Takes out the message the death sent, so that the check below sees only what the motion
        // sends.
        match.TakeSent();
        match.Press(SDLK_0);
        EXPECT_EQ(match.sent, std::vector{TeleportTo(0, 0)});
        // The target is dropped although the player did not move, whereas a refused step keeps it.
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
        EXPECT_EQ(match.Me().Position(), (Position{X, Y}));
    }
    {
        SCOPED_TRACE("during a running teleport");
        ClientMatch match;
        match.Press(SDLK_l);
        match.Frames(10, 16);
        match.Press(SDLK_w);
        match.Press(SDLK_0);
        // The step to x = 160 is still running when w and 0 are pressed, so both messages repeat
        // 160 and not their own goals, 0's being x = 32.
        EXPECT_EQ(match.sent, (std::vector{Sent(protocol::MsgMoveRight), TeleportTo(160, Y), TeleportTo(160, Y)}));
    }
    {
        SCOPED_TRACE("a word beyond the right edge of the map");
        // Five line feeds put the text on the player's row 5. Forty letters and a space place
        // "bcd" at column 41, so x would be 32 * 41 = 1312, beyond the map's width of 1280.
        const std::string code = "\n\n\n\n\n" + std::string(40, 'a') + " bcd\n";
        ClientMatch match(DefaultStart(), code);
        match.Press(SDLK_w);
        EXPECT_EQ(match.sent, std::vector{TeleportTo(0, 0)});
        EXPECT_FALSE(match.Me().teleporting());
    }
    {
        SCOPED_TRACE("w on the last word teleports in place");
        // 592 / 32 = 18.5 lies within column 18, the last character of the row. The sent x is 592
        // again, not 576, so the position is kept and not snapped to the column's edge.
        ClientMatch match(StartAt(592, Y));  // on the closing brace
        match.Press(SDLK_n);
        match.Press(SDLK_w);
        EXPECT_EQ(match.sent, std::vector{TeleportTo(592, Y)});
        EXPECT_TRUE(match.Me().teleporting());
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
    }
}

// Only a motion uses up or clears the count; targeting, the code text and a trip through insert
// mode leave it alone, and so does a step. Had the 3 been added, the count would be 53, which is
// out of range and would send nothing.
TEST(NormalModeMotions, CountSurvivesKeysThatAreNoMotion) {
    ClientMatch match;
    match.Press(SDLK_5);
    match.Press(SDLK_n);
    match.Press(SDLK_F1);
    match.Press(SDLK_i);
    match.Press(SDLK_3);  // typed in insert mode, not a count
    match.Press(SDLK_ESCAPE);
    match.Press(SDLK_j);
    // A motion during the step's teleport would send the step's destination again, so the step has
    // to end before G is pressed.
    match.FinishTeleport();
    match.TakeSent();
    match.Press(G.sym, G.mod);
    EXPECT_EQ(match.sent, std::vector{TeleportTo(X, 288)}) << "line 5, from the count typed first";
}

// A step covers 64 in either direction, which is one row down or up but two columns of text
// sideways: from 96, l goes to 160. Modifiers make no difference to the arrows, and Shift none to
// j and k; on h and l it selects H and L instead.
TEST(NormalModeSteps, EachKeyStepsOneCell) {
    const struct {
        const char* name;
        KeyPress key;
        protocol::NetworkMessage command;
        Position to;
        bool client::PlayerDirection::*latch;
    } cases[] = {
        {"h", {SDLK_h}, protocol::MsgMoveLeft, {32, Y}, &client::PlayerDirection::Left},
        {"left arrow", {SDLK_LEFT}, protocol::MsgMoveLeft, {32, Y}, &client::PlayerDirection::Left},
        {"Shift+left arrow", {SDLK_LEFT, KMOD_LSHIFT}, protocol::MsgMoveLeft, {32, Y}, &client::PlayerDirection::Left},
        {"j", {SDLK_j}, protocol::MsgMoveDown, {X, 416}, &client::PlayerDirection::Down},
        {"Shift+j", {SDLK_j, KMOD_LSHIFT}, protocol::MsgMoveDown, {X, 416}, &client::PlayerDirection::Down},
        {"down arrow", {SDLK_DOWN}, protocol::MsgMoveDown, {X, 416}, &client::PlayerDirection::Down},
        {"k", {SDLK_k}, protocol::MsgMoveUp, {X, 288}, &client::PlayerDirection::Up},
        {"Shift+k", {SDLK_k, KMOD_RSHIFT}, protocol::MsgMoveUp, {X, 288}, &client::PlayerDirection::Up},
        {"up arrow with Ctrl", {SDLK_UP, KMOD_LCTRL}, protocol::MsgMoveUp, {X, 288}, &client::PlayerDirection::Up},
        {"l", {SDLK_l}, protocol::MsgMoveRight, {160, Y}, &client::PlayerDirection::Right},
        {"right arrow", {SDLK_RIGHT}, protocol::MsgMoveRight, {160, Y}, &client::PlayerDirection::Right},
        {"Shift+right arrow", {SDLK_RIGHT, KMOD_RSHIFT}, protocol::MsgMoveRight, {160, Y},
         &client::PlayerDirection::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        match.Press(SDLK_n);
        match.Press(c.key.sym, c.key.mod);
        EXPECT_EQ(match.sent, std::vector{Sent(c.command)});
        EXPECT_EQ(match.Me().TeleportPosition(), c.to);
        // The latch is a pointer to member, so one line can check whichever direction the row
        // names.
        EXPECT_TRUE(match.Me().Direction().*c.latch);
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr) << "a step drops the target";
        match.FinishTeleport();
        EXPECT_EQ(match.Me().Position(), c.to);
    }
}

// The latch set by the first press blocks later presses of that direction until a release, so
// auto-repeat cannot walk the player across the map. The latch belongs to the direction, not the
// key: releasing the right arrow frees l as well.
TEST(NormalModeSteps, HeldKeyStepsOnceUntilReleased) {
    ClientMatch match;
    match.Press(SDLK_l);
    match.Press(SDLK_l);
    match.FinishTeleport();
    match.Press(SDLK_l);  // still held: auto-repeat
    EXPECT_EQ(match.TakeSent(), std::vector{Sent(protocol::MsgMoveRight)});
    EXPECT_EQ(match.Me().Position(), (Position{160, Y}));

    match.Release(SDLK_RIGHT);  // either key of the direction releases it
    match.Press(SDLK_l);
    EXPECT_EQ(match.TakeSent(), std::vector{Sent(protocol::MsgMoveRight)});
    EXPECT_EQ(match.Me().TeleportPosition(), (Position{224, Y}));
}

// A press that arrives mid-teleport must not latch. If it did, a key held through the end of the
// teleport would stay blocked until released; as it is, its next repeat steps, from 416 to 480.
TEST(NormalModeSteps, PressDuringATeleportIsIgnoredWithoutLatching) {
    ClientMatch match;
    match.Press(SDLK_j);
    // Without the release, the latch of the first step would still be set and the check after the
    // second press would prove nothing.
    match.Release(SDLK_j);
    match.Frames(10, 16);
    match.Press(SDLK_j);
    EXPECT_FALSE(match.Me().Direction().Down);
    match.FinishTeleport();
    match.Press(SDLK_j);  // the first repeat after the teleport steps
    EXPECT_EQ(match.sent, (std::vector{Sent(protocol::MsgMoveDown), Sent(protocol::MsgMoveDown)}));
    EXPECT_EQ(match.Me().TeleportPosition(), (Position{X, 480}));
}

// A step refused by the map's edge or by death still latches, unlike one pressed mid-teleport. The
// key must then be released before it can step, even if the reason for the refusal has gone.
TEST(NormalModeSteps, RefusedStepLatchesSendsNothingAndKeepsTheTarget) {
    {
        SCOPED_TRACE("off the left edge of the map");
        ClientMatch match(StartAt(32, Y));
        match.Press(SDLK_n);
        match.Press(SDLK_h);
        match.Press(SDLK_h);
        EXPECT_TRUE(match.sent.empty());
        EXPECT_TRUE(match.Me().Direction().Left);
        EXPECT_FALSE(match.Me().teleporting());
        EXPECT_NE(match.Core().Attack().CurrentTarget(), nullptr);
    }
    {
        SCOPED_TRACE("dead");
        ClientMatch match;
        match.Press(SDLK_F12);
        match.TakeSent();
        match.Press(SDLK_j);
        EXPECT_TRUE(match.Me().Direction().Down);
        // Seventy frames of 16 ms are 1120 ms, past the respawn delay. The respawn sends a message
        // of its own, which is taken out before the held key is tried.
        match.Frames(70, 16);  // respawned
        ASSERT_TRUE(match.Me().IsAlive());
        match.TakeSent();
        match.Press(SDLK_j);
        EXPECT_TRUE(match.sent.empty()) << "the held key does not step once alive";
        match.Release(SDLK_DOWN);
        EXPECT_FALSE(match.Me().Direction().Down);
        match.Press(SDLK_j);
        EXPECT_EQ(match.sent, std::vector{Sent(protocol::MsgMoveDown)});
    }
}

// A release must clear its latch in insert mode too, or a key let go there would stay blocked
// after the return to normal mode. Once the session is in the menu, releases no longer reach the
// match and the latch stays set.
TEST(NormalModeSteps, ReleasesCountInInsertModeButNotOutsideTheMatch) {
    ClientMatch match;
    match.Press(SDLK_k);
    match.Press(SDLK_i);
    match.Release(SDLK_k);
    EXPECT_FALSE(match.Me().Direction().Up);

    match.Press(SDLK_ESCAPE);
    // The step begun by k has to finish first, since a press during a teleport would not latch and
    // the last check needs a latch that is set.
    match.FinishTeleport();
    match.Press(SDLK_UP);
    match.session.leaveToMenu();
    match.Release(SDLK_UP);
    EXPECT_TRUE(match.Me().Direction().Up);
}

// The edges themselves are outside: with the camera at (0, 24) an opponent must have x between 0
// and 1280 and y between 24 and 744. Positions are cut to whole numbers first, so x = 0.9 becomes
// 0 and fails, while y = 743.9 becomes 743 and passes. NaN finds no target.
TEST(NormalModeTargeting, OnlyALivingOpponentStrictlyInsideTheView) {
    // The camera is at (0, 24), 1280 × 720.
    const struct {
        const char* name;
        Position at;
        bool alive;
        bool targeted;
    } cases[] = {
        {"inside", {1184, 672}, true, true},
        {"just inside the bottom edge", {1184, 743.9F}, true, true},
        {"on the left edge", {0, 672}, true, false},
        {"cut to the left edge", {0.9F, 672}, true, false},
        {"on the right edge", {1280, 672}, true, false},
        {"on the top edge", {1184, 24}, true, false},
        {"on the bottom edge", {1184, 744}, true, false},
        {"below the view", {1184, 1000}, true, false},
        {"dead", {1184, 672}, false, false},
        {"position NaN", {std::numeric_limits<float>::quiet_NaN(), 672}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        ASSERT_EQ(match.Core().View(), (client::Camera{0, 24, 1280, 720}));
        // Acquires a target and types a letter before the opponent is moved, so that the last n
        // has an old target, its words and a begun word to replace or clear.
        match.Press(SDLK_n);
        match.Press(SDLK_i);
        match.Press(SDLK_c);
        match.Press(SDLK_ESCAPE);
        client::Scene::StandAt(match.Opponent(), c.at);
        client::Scene::SetAlive(match.Opponent(), c.alive);
        // Capturing starts only now, so the line logged by the first n is not among the messages.
        testing_support::LogCapture log;
        match.Press(SDLK_n);
        EXPECT_THAT(log.Messages(),
                    testing::ElementsAre(std::string(c.targeted ? client::TargetedLine : client::NoTargetLine)));
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), c.targeted ? &match.Opponent() : nullptr);
        EXPECT_EQ(match.Core().Attack().CurrentTargetWords().size(), c.targeted ? 5u : 0u);
        EXPECT_EQ(match.Core().Attack().CurrentWord(), "");
        EXPECT_TRUE(match.sent.empty());
    }
}

// Insert mode does not require a target. Escape there returns to normal mode and the match goes
// on; only an Escape pressed in normal mode leaves for the menu.
TEST(NormalModeKeys, InsertModeWithOrWithoutATarget) {
    for (const SDL_Keycode key : {SDLK_i, SDLK_INSERT}) {
        ClientMatch match;
        match.Press(key);
        EXPECT_EQ(match.Core().Mode(), client::GameModeInsert);
        EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr);
        match.Press(SDLK_ESCAPE);
        EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
        EXPECT_EQ(match.session.State(), client::GameStatePlaying);
    }
}

// Leaving closes the link once and lets go of it, but the match object outlives it and can still
// be read.
TEST(NormalModeKeys, EscapeLeavesToTheMenuAndClosesTheLink) {
    ClientMatch match;
    match.Press(SDLK_7);
    match.Press(SDLK_n);
    match.Press(SDLK_ESCAPE);
    EXPECT_EQ(match.session.State(), client::GameStateMainMenu);
    EXPECT_EQ(match.closes, 1);
    EXPECT_EQ(match.session.Link(), nullptr);
    // Nothing else of the match is reset.
    EXPECT_EQ(match.Core().Keys().Count(), "7");
    EXPECT_NE(match.Core().Attack().CurrentTarget(), nullptr);
    ASSERT_NE(match.session.CurrentMatch(), nullptr);
}

TEST(NormalModeKeys, F1FlipsTheCodeText) {
    ClientMatch match;
    EXPECT_FALSE(match.Core().ShowTheCode());
    match.Press(SDLK_F1);
    EXPECT_TRUE(match.Core().ShowTheCode());
    match.Press(SDLK_F1, KMOD_LSHIFT);
    EXPECT_FALSE(match.Core().ShowTheCode());
}

// F12 works on a dead player too and sends a second kill message. The delay runs from the latest
// death: after 600 + 600 ms the first would have run out, but the player returns only 600 + 400 =
// 1000 ms after the second, with a single respawn message.
TEST(NormalModeKeys, F12TwiceDiesTwiceAndRestartsTheRespawnDelay) {
    ClientMatch match;
    match.Press(SDLK_n);
    match.Press(SDLK_F12);
    EXPECT_FALSE(match.Me().IsAlive());
    EXPECT_EQ(match.Core().Attack().CurrentTarget(), nullptr) << "the local death drops the target";
    match.Frame(600);
    match.Press(SDLK_F12);
    match.Frame(600);
    EXPECT_FALSE(match.Me().IsAlive()) << "the second death restarted the delay";
    match.Frame(400);
    EXPECT_TRUE(match.Me().IsAlive());
    EXPECT_EQ(match.sent, (std::vector{Sent(protocol::MsgKilled), Sent(protocol::MsgKilled),
                                       Sent(protocol::MsgRespawn, MessagePlayerRespawn{X, Y})}));
}

}  // namespace

namespace {

void Type(ClientMatch& match, const std::string_view keys) {
    match.Type(keys);
}

// The player's row: columns 0 to 18, the player on column 3.
//   x = f(a, b) + f(c);
//   0123456789012345678
constexpr std::string_view FindCode = "\n\n\n\n\nx = f(a, b) + f(c);";

// Each x is 32 times the column reached. The "(" at column 5 gives 160 and the one at column 15
// gives 480; t stops at the column before, 14, so 448. A find that fails is still remembered: "2F
// " finds no second space to the left, yet ";" then goes to the first, at column 1.
TEST(NormalModeFinds, OnThePlayersRow) {
    const struct {
        const char* name;
        std::vector<std::string_view> keys;  // each group typed once the teleport before it is over
        std::vector<float> xs;               // where each teleport sent is bound
    } cases[] = {
        {"f to the first ( right", {"f("}, {160}},
        {"a count finds the second", {"2f("}, {480}},
        {"a count beyond the row finds nothing", {"3f("}, {}},
        {"a character not on the row", {"fz"}, {}},
        {"f to ; itself", {"f;"}, {576}},
        {"t stops one column short", {"t("}, {128}},
        {"t with a count", {"2t("}, {448}},
        {"F to the left", {"Fx"}, {0}},
        {"T stops one column short", {"Tx"}, {32}},
        {"T against its character stays in place", {"T="}, {96}},
        {"F finds nothing to the left", {"Ff"}, {}},
        {"; repeats f", {"ff", ";"}, {128, 448}},
        {", reverses f", {"ff", ";", ","}, {128, 448, 128}},
        {", after f finds nothing behind", {"f(", ","}, {160}},
        {"; repeats F", {"2F ", ";"}, {32}},
        {"; after t goes past the character it stands before", {"tf", ";"}, {96, 416}},
        {", after t is T", {"2tf", ","}, {416, 160}},
        {"; repeats T", {"$", "T)", ";"}, {1248, 576, 352}},
        {"a count with ;", {"ff", "2;"}, {128}},
        {"; without a find", {";"}, {}},
        {"a character read from a shifted key", {"f+"}, {384}},
        {"key downs wait for the character: f then i", {"fi"}, {}},
        {"f then Escape then ( is a digit and Shift", {"f\x1b("}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match(DefaultStart(), FindCode);
        // A find typed while a teleport runs could not start its own, so each group waits for the
        // one before it. The wait does no harm after a group that found nothing.
        for (const std::string_view keys : c.keys) {
            Type(match, keys);
            match.FinishTeleport();
        }
        std::vector<SentCommand> sent;
        for (const float x : c.xs) sent.push_back(TeleportTo(x, Y));
        EXPECT_EQ(match.sent, sent);
        EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
        EXPECT_FALSE(match.Core().Keys().FindPending());
        EXPECT_EQ(match.session.State(), client::GameStatePlaying);
    }
}

// A find uses up the count and the pending g whether or not it succeeds, unlike G, which keeps a
// count out of range. Finds are read from text input and other commands from key downs, so one key
// press must not act through both.
TEST(NormalModeFinds, ClearTheCountAndGAndLeaveOtherKeysAlone) {
    {
        SCOPED_TRACE("found: the count and g are cleared");
        ClientMatch match(DefaultStart(), FindCode);
        // The g has already dropped the 2, so the find goes to the first "(" at 160 and not to the
        // second at 480.
        Type(match, "2gf(");
        EXPECT_EQ(match.sent, std::vector{TeleportTo(160, Y)});
        EXPECT_EQ(match.Core().Keys().Count(), "");
        EXPECT_FALSE(match.Core().Keys().PendingG());
    }
    {
        SCOPED_TRACE("not found: cleared all the same");
        ClientMatch match(DefaultStart(), FindCode);
        Type(match, "5fz");
        EXPECT_EQ(match.Core().Keys().Count(), "");
        EXPECT_TRUE(match.sent.empty());
    }
    {
        SCOPED_TRACE("Escape cancels the find and the count and stays in the match");
        ClientMatch match(DefaultStart(), FindCode);
        // Escape is taken by the waiting find. Without that it would leave the match, which the
        // state and the number of closes rule out.
        Type(match, "5f\x1b");
        EXPECT_FALSE(match.Core().Keys().FindPending());
        EXPECT_EQ(match.Core().Keys().Count(), "");
        EXPECT_EQ(match.session.State(), client::GameStatePlaying);
        EXPECT_EQ(match.closes, 0);
    }
    {
        SCOPED_TRACE("the key downs of f and ; alone do nothing");
        ClientMatch match(DefaultStart(), FindCode);
        // Which character a key gives depends on the keyboard layout, so the key down alone must
        // not start or repeat a find, with Shift or without.
        for (const SDL_Keycode key : {SDLK_f, SDLK_t, SDLK_SEMICOLON, SDLK_COMMA, SDLK_LEFTBRACKET, SDLK_RIGHTBRACKET}) {
            match.Press(key);
            match.Press(key, KMOD_LSHIFT);
        }
        EXPECT_TRUE(match.sent.empty());
        EXPECT_FALSE(match.Core().Keys().FindPending());
    }
    {
        SCOPED_TRACE("the text of keys read from their key downs does nothing more");
        ClientMatch match(DefaultStart(), FindCode);
        Type(match, "w");
        match.FinishTeleport();
        Type(match, "5G");
        EXPECT_EQ(match.sent, (std::vector{TeleportTo(128, Y), TeleportTo(128, 288)}));
    }
    {
        SCOPED_TRACE("the text of a key whose key down insert mode read");
        ClientMatch match(DefaultStart(), FindCode);
        match.Attack();
        match.Press(SDLK_t);
        // The opponent's teleport ends insert mode between the key down of t and its text. The
        // late text must not be taken for a new find, or the next character typed would be
        // swallowed as its goal.
        match.Receive(protocol::MsgTeleport, MessagePlayerTeleport{1184, 608});  // drops the target
        ASSERT_EQ(match.Core().Mode(), client::GameModeNormal);
        match.session.handleTextInput("t");
        EXPECT_FALSE(match.Core().Keys().FindPending());
    }
    {
        SCOPED_TRACE("text in insert mode types nothing in normal mode");
        ClientMatch match(DefaultStart(), FindCode);
        // The i switches to insert mode on its key down, so the "f(" that follows belongs to
        // typing and must not start a find.
        Type(match, "if(");
        EXPECT_EQ(match.Core().Mode(), client::GameModeInsert);
        EXPECT_FALSE(match.Core().Keys().FindPending());
    }
}

// Paragraph motions go to x = 32, the same place as 0, and count empty rows away from the player's
// row 5. With too few of them the motion stops at the first or last row of the code and does not
// fail, so "9{" gives 32.
TEST(NormalModeParagraphs, ToEmptyRowsOrTheEnds) {
    // Rows 0 to 4 empty, the player's row 5, and an empty row 6 after the
    // last line feed; rows 7 on are no code.
    const std::string_view withEmpty = "\n\n\n\n\nint main ( void ) {\n";
    // Without a closing line feed the player's row 5 is also the last, so "}" keeps y at 352 and
    // moves only to the start of the row.
    const std::string_view withoutEmpty = "a\nb\nc\nd\ne\nint main ( void ) {";
    const struct {
        const char* name;
        std::string_view code;
        std::string_view keys;
        float y;
    } cases[] = {
        {"{ to the empty row above", withEmpty, "{", 288},
        {"2{ to the second", withEmpty, "2{", 224},
        {"9{ beyond them to the first row", withEmpty, "9{", 32},
        {"} to the empty row below", withEmpty, "}", 416},
        {"2} beyond them to the last row of the code", withEmpty, "2}", 416},
        {"{ without empty rows to the first row", withoutEmpty, "{", 32},
        {"} without empty rows to the last row", withoutEmpty, "}", 352},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match(DefaultStart(), c.code);
        Type(match, c.keys);
        EXPECT_EQ(match.sent, std::vector{TeleportTo(32, c.y)});
        EXPECT_EQ(match.Core().Keys().Count(), "");
    }
}

// The receiving client applies the sent record to its opponent as it is. It needs no knowledge of
// finds, because the message holds the destination and not the keys.
TEST(NormalModeFinds, TheOpponentsClientReplaysTheTeleport) {
    ClientMatch mover(DefaultStart(), FindCode);
    Type(mover, "2f(");
    ASSERT_EQ(mover.sent, std::vector{TeleportTo(480, Y)});
    ClientMatch watcher(DefaultStart(), FindCode);
    watcher.Receive(protocol::MsgTeleport, *mover.sent.front().Record);
    EXPECT_TRUE(watcher.Opponent().teleporting());
    EXPECT_EQ(watcher.Opponent().TeleportPosition(), (Position{480, Y}));
}

// What a key shows in a trip: an arrow as the step letter it stands for,
// a shifted letter in upper case.
TEST(NormalModeKeyText, KeysShowAsThePlayerTypesThem) {
    // The texts follow the same reading of keys as the motions do: 4 with the left Shift shows as
    // "$" and without it as a digit. Arrows show as step letters, so a trip made with arrows reads
    // like one made with h, j, k and l.
    const struct {
        KeyPress key;
        const char* text;
    } cases[] = {
        {{SDLK_LEFT}, "h"},  {{SDLK_DOWN}, "j"},      {{SDLK_UP}, "k"},
        {{SDLK_RIGHT}, "l"}, {{SDLK_j}, "j"},         {{SDLK_h, KMOD_LSHIFT}, "H"},
        {{SDLK_4, KMOD_LSHIFT}, "$"}, {{SDLK_4}, "4"}, {{SDLK_ESCAPE}, "<Esc>"},
    };
    for (const auto& c : cases) EXPECT_EQ(client::KeyText(c.key), c.text) << c.text;
}

}  // namespace
