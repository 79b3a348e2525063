// Leaving a match or a practice round from normal mode, as an editor's user
// leaves the editor: Escape first cancels what is pending, a first Escape
// with nothing pending only asks for the second, and `:q` Enter leaves at
// once. End screens keep their single Escape.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "client/core/match/leave_keys.hpp"
#include "client/core/session/session.hpp"
#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using client::KeyPress;
using client::Session;
using testing_support::ClientMatch;

// A page with somewhere to go for every family of motions, so that a round
// has targets.
constexpr std::string_view RoundCode =
    "int main(int argc, char** argv) {\n"
    "    std::vector<int> seen{1, 2, 3};\n"
    "    for (int x : seen) total += x;\n"
    "\n"
    "    if (total > 5) { return 1; }\n"
    "    return f(total);\n"
    "}\n";

// Keys as a script: characters as typed on a US keyboard, with '\x1b' for
// Escape, '\n' for Enter, '~' for two seconds passing and '.' for a frame.
void Play(Session& session, const std::string_view script) {
    for (const char c : script) {
        if (c == '~') {
            for (int i = 0; i < 125; ++i) session.Update(16);
        } else if (c == '.') {
            session.Update(16);
        } else if (c == '\x1b' || c == '\n') {
            const KeyPress key{c == '\n' ? SDLK_RETURN : SDLK_ESCAPE, KMOD_NONE};
            session.handleKeyDown(key);
            session.handleKeyUp(key);
        } else {
            const client::Keystroke key = client::Typed(c);
            session.handleKeyDown(key.Key);
            if (key.Text != 0) session.handleTextInput(std::string_view(&key.Text, 1));
            session.handleKeyUp(key.Key);
        }
    }
}

// Frames of 16 ms until the round's player stands again.
void Land(Session& session) {
    const client::Player& player = session.CurrentDrill()->LocalPlayer();
    for (int i = 0; i < 1000 && (player.teleporting() || player.teleportCooldown() > 0); ++i) session.Update(16);
    session.Update(16);
}

// Every target reached by its par keys, a motion at a time.
void PlayToTheEnd(Session& session) {
    for (int target = 0; target < 40 && !session.CurrentDrill()->Finished(); ++target) {
        const client::ParPath path = session.CurrentDrill()->TargetPar();
        std::size_t motion = 0;
        for (std::size_t i = 0; i < path.Keys.size(); ++i) {
            const client::Keystroke& key = path.Keys[i];
            session.handleKeyDown(key.Key);
            if (key.Text != 0) session.handleTextInput(std::string_view(&key.Text, 1));
            session.handleKeyUp(key.Key);
            if (i == path.MotionEnds[motion]) {
                Land(session);
                ++motion;
            }
        }
    }
}

struct Case {
    const char* name;
    std::string_view script;
    bool leaves;
    bool asking;              // "Escape again to leave" shows afterwards
    std::string_view command;  // the command line afterwards
};

// The same rule in a match and in a round.
const Case Cases[] = {
    {"a count: Escape cancels it", "7\x1b", false, false, ""},
    {"a first g: Escape cancels it", "g\x1b", false, false, ""},
    {"a find: Escape cancels it", "f\x1b", false, false, ""},
    {"a count and a find: one Escape cancels both", "3f\x1b", false, false, ""},
    {"nothing pending: the first Escape asks", "\x1b", false, true, ""},
    {"the second Escape within two seconds leaves", "\x1b.\x1b", true, false, ""},
    {"a count cancelled, then Escape twice leaves", "7\x1b\x1b\x1b", true, false, ""},
    {"after two seconds the question is gone", "\x1b~", false, false, ""},
    {"after two seconds Escape asks again", "\x1b~\x1b", false, true, ""},
    {"a key between: Escape asks again", "\x1bq\x1b", false, true, ""},
    {":q Enter leaves at once", ":q\n", true, false, ""},
    {":q shows as it is typed", ":q", false, false, ":q"},
    {":q then Escape closes the command line", ":q\x1b", false, false, ""},
    {"another command does nothing", ":w\n", false, false, ""},
    {"Backspace mends the command line", ":x\b", false, false, ":"},
    {": with a count pending is no command", "5:", false, false, ""},
};

void Expect(const Session& session, const Case& c, const bool started) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session.State() == client::GameStateMainMenu, c.leaves);
    EXPECT_EQ(session.Leaving().AskingAgain(), c.asking);
    EXPECT_EQ(session.Leaving().CommandLine(), c.command);
    EXPECT_TRUE(started);
}

TEST(Leaving, AMatchInNormalMode) {
    for (const Case& c : Cases) {
        ClientMatch match;
        testing_support::LogCapture log;
        // Backspace is typed as its key: it has no text.
        for (const char k : c.script) {
            if (k == '\b') {
                match.Press(SDLK_BACKSPACE);
            } else {
                Play(match.session, std::string_view(&k, 1));
            }
        }
        Expect(match.session, c, match.session.CurrentMatch() != nullptr);
        EXPECT_EQ(match.closes, c.leaves ? 1 : 0) << c.name;
        EXPECT_EQ(match.session.Link() == nullptr, c.leaves) << c.name;
        EXPECT_TRUE(match.sent.empty()) << c.name << ": no key of these moves";
        if (c.leaves) {
            EXPECT_TRUE(log.Messages().empty()) << c.name << ": leaving logs nothing";
        }
    }
}

TEST(Leaving, APracticeRound) {
    for (const Case& c : Cases) {
        Session session(std::make_shared<const client::TheCode>(RoundCode));
        session.StartDrill({}, 7);
        ASSERT_EQ(session.State(), client::GameStateDrill);
        ASSERT_FALSE(session.CurrentDrill()->Finished());
        for (const char k : c.script) {
            if (k == '\b') {
                session.handleKeyDown({SDLK_BACKSPACE, KMOD_NONE});
            } else {
                Play(session, std::string_view(&k, 1));
            }
        }
        Expect(session, c, true);
        EXPECT_EQ(session.CurrentDrill() == nullptr, c.leaves) << c.name;
    }
}

// Insert mode keeps its Escape, and a match or a round that is over leaves
// with one.
TEST(Leaving, OneEscapeWhereNothingIsPlayed) {
    {
        SCOPED_TRACE("insert mode: Escape is back to normal mode");
        ClientMatch match;
        match.Attack();
        Play(match.session, "\x1b");
        EXPECT_EQ(match.Core().Mode(), client::GameModeNormal);
        EXPECT_FALSE(match.session.Leaving().AskingAgain());
        EXPECT_EQ(match.session.State(), client::GameStatePlaying);
    }
    {
        SCOPED_TRACE("the end screen");
        ClientMatch match;
        match.Receive(protocol::MsgOpponentLeft);
        ASSERT_TRUE(match.Core().ShowEndScreen());
        Play(match.session, "\x1b");
        EXPECT_EQ(match.session.State(), client::GameStateMainMenu);
    }
    {
        SCOPED_TRACE("the connection lost");
        ClientMatch match;
        match.session.handleLinkEnd();
        Play(match.session, "\x1b");
        EXPECT_EQ(match.session.State(), client::GameStateMainMenu);
    }
    {
        SCOPED_TRACE("the waiting screen");
        ClientMatch match;
        match.Connect();
        ASSERT_EQ(match.session.State(), client::GameStateWaiting);
        Play(match.session, "\x1b");
        EXPECT_EQ(match.session.State(), client::GameStateMainMenu);
    }
    {
        SCOPED_TRACE("a round's end");
        Session session(std::make_shared<const client::TheCode>(RoundCode));
        session.StartDrill({}, 7);
        PlayToTheEnd(session);
        ASSERT_TRUE(session.CurrentDrill()->Finished());
        Play(session, "\x1b");
        EXPECT_EQ(session.State(), client::GameStateMainMenu);
    }
}

// What the match and the round keep when the player leaves: nothing is
// reset but the link, as before.
TEST(Leaving, TheMatchLeftStaysAsItWas) {
    ClientMatch match;
    match.Press(SDLK_n);
    Play(match.session, "\x1b\x1b");
    EXPECT_EQ(match.session.State(), client::GameStateMainMenu);
    EXPECT_NE(match.Core().Attack().CurrentTarget(), nullptr);
}

}  // namespace
