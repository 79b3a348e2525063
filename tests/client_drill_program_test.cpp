// A practice round as a person plays it: the real client on a virtual
// display, started with -drill, its targets reached with the keys xdotool
// presses. A round at par ends at 100% and one with a detour below it; both
// are kept in the history and listed by `client -report`.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/pattern.hpp"
#include "support/eventually.hpp"
#include "support/screen_text.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::XDisplay;

// The X key name that types `c`; xdotool adds Shift where the key needs it.
std::string KeyName(const char c) {
    static const std::map<char, std::string> names{
        {'$', "dollar"},      {'{', "braceleft"},   {'}', "braceright"}, {';', "semicolon"}, {',', "comma"},
        {'(', "parenleft"},   {')', "parenright"},  {'[', "bracketleft"}, {']', "bracketright"}, {'<', "less"},
        {'>', "greater"},     {'=', "equal"},       {'+', "plus"},       {'-', "minus"},     {'*', "asterisk"},
        {'&', "ampersand"},   {'!', "exclam"},      {'"', "quotedbl"},   {'\'', "apostrophe"}, {'/', "slash"},
        {':', "colon"},       {'.', "period"},      {'_', "underscore"}, {'#', "numbersign"}, {'%', "percent"},
        {'?', "question"},    {'|', "bar"},         {'~', "asciitilde"}, {'^', "asciicircum"}, {'@', "at"},
        {'\\', "backslash"},  {'`', "grave"},
    };
    if (const auto named = names.find(c); named != names.end()) return named->second;
    if (c >= 'A' && c <= 'Z') return "shift+" + std::string(1, static_cast<char>(c - 'A' + 'a'));
    return std::string(1, c);
}

class DrillProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path(); }

    void Press(const std::vector<std::string>& keys) const {
        ASSERT_TRUE(display.Press(client->Pid(), keys)) << "xdotool could not type into the client's window";
    }

    // The par of target `n` of the latest round, as the log gives it, a
    // motion at a time.
    std::vector<std::string> ParOf(const int n) const {
        const testing_support::Pattern target(R"(drill: target (\d+) of 20, practise .*: par (.*))");
        std::vector<std::string> motions;
        for (const std::string& message : client->Messages()) {
            const auto found = target.Match(message);
            if (!found || std::stoi((*found)[1]) != n) continue;
            motions.clear();
            std::istringstream words((*found)[2]);
            for (std::string motion; words >> motion;) motions.push_back(motion);
        }
        return motions;
    }

    std::size_t Logged(const std::string& prefix) const {
        std::size_t count = 0;
        for (const std::string& message : client->Messages()) count += message.starts_with(prefix) ? 1 : 0;
        return count;
    }
    std::string TargetLine(const int n) const { return "drill: target " + std::to_string(n) + " of 20,"; }

    // Presses the keys of one motion and, when `land`, waits until its
    // teleport has landed: a motion pressed before would be refused.
    void Move(const std::vector<std::string>& keys, const bool land) {
        const std::size_t landed = Logged("drill: landed at");
        Press(keys);
        if (!land) return;
        ASSERT_TRUE(testing_support::Eventually([&] { return Logged("drill: landed at") > landed; }, 10s, 20ms))
            << "the teleport never landed\n" << client->Log();
    }

    // Plays the round after `played` others, twenty targets by their par,
    // with a step down and back up before the first when `detour`.
    void PlayRound(const std::size_t played, const bool detour) {
        for (int n = 1; n <= 20; ++n) {
            SCOPED_TRACE("target " + std::to_string(n));
            ASSERT_TRUE(testing_support::Eventually([&] { return Logged(TargetLine(n)) > played; }, 10s, 50ms)) << client->Log();
            if (detour && n == 1) {
                for (const char* step : {"j", "k"}) ASSERT_NO_FATAL_FAILURE(Move({step}, true));
            }
            const std::vector<std::string> motions = ParOf(n);
            ASSERT_FALSE(motions.empty());
            for (std::size_t m = 0; m < motions.size(); ++m) {
                std::vector<std::string> keys;
                for (std::string_view rest = motions[m]; !rest.empty();) {
                    const bool space = rest.starts_with("<Space>");
                    keys.push_back(space ? "space" : KeyName(rest.front()));
                    rest.remove_prefix(space ? std::string_view("<Space>").size() : 1);
                }
                ASSERT_NO_FATAL_FAILURE(Move(keys, m + 1 < motions.size()));
            }
            const std::string next = n < 20 ? TargetLine(n + 1) : "drill: Round over";
            ASSERT_TRUE(testing_support::Eventually([&] { return Logged(next) > played; }, 10s, 50ms))
                << "the par keys did not reach target " << n << "\n" << client->Log();
        }
    }

    std::string LastRoundLine() const {
        std::string last;
        for (const std::string& message : client->Messages()) {
            if (message.starts_with("drill: Round over")) last = message.substr(std::string("drill: ").size());
        }
        return last;
    }

    ::testing::AssertionResult ShowsReport(const std::string& name) const {
        const auto line = testing_support::Render(home.Font(), 24, LastRoundLine());
        if (!line) return ::testing::AssertionFailure() << "cannot render the report's line";
        const auto png = scratch.Path() / (name + ".png");
        // Centred across the canvas, at whatever height the panel's rows
        // put it.
        const auto across = line->At(640 - line->Width / 2, 0);
        if (testing_support::WaitForScreen(display, client->Pid(), png, [&](const Screenshot& shot) {
                const auto lines = shot.TextLines();
                return std::any_of(lines.begin(), lines.end(), [&](const testing_support::Box& box) {
                    return std::abs(box.Left - across.Left) <= 3 && std::abs(box.Right - across.Right) <= 3 &&
                           std::abs((box.Bottom - box.Top) - (across.Bottom - across.Top)) <= 3;
                });
            })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the screen never showed the round's report; see " << png;
    }

    ScratchDirectory scratch{"client_drill"};
    XDisplay display{scratch.Path()};
    ClientHome home{scratch.Path(), "person"};
    std::unique_ptr<ChildProcess> client;
};

TEST_F(DrillProgramTest, ARoundAtParAndOneWithADetourAreScoredKeptAndListed) {
    client = home.Start({"-drill"}, display.Environment());
    ASSERT_TRUE(client->Started());
    ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "no window\n" << client->Log();

    ASSERT_NO_FATAL_FAILURE(PlayRound(0, false));
    EXPECT_TRUE(testing_support::Pattern(R"(Round over: 20 of 20 targets in \d+:\d\d, efficiency 100%)")
                    .Matches(LastRoundLine()))
        << LastRoundLine();
    EXPECT_TRUE(ShowsReport("round_at_par"));

    // Escape leads to the menu, where Drill (below Start) begins another round.
    Press({"Escape"});
    Press({"Down", "Return"});
    ASSERT_NO_FATAL_FAILURE(PlayRound(1, true));
    const std::string detoured = LastRoundLine();
    const auto efficiency =
        testing_support::Pattern(R"(Round over: 20 of 20 targets in \d+:\d\d, efficiency (\d+)%)").Match(detoured);
    ASSERT_TRUE(efficiency) << detoured;
    EXPECT_LT(std::stoi((*efficiency)[1]), 100);
    EXPECT_TRUE(ShowsReport("round_with_detour"));

    Press({"Escape"});
    Press({"Up", "Up", "Return"});  // from Drill, past Start, Quit
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();

    // Both rounds are in the history, oldest first.
    std::vector<std::string> environment = display.Environment();
    environment.push_back("XDG_DATA_HOME=" + (home.Path() / "share").string());
    const auto listed = testing_support::RunCommand({CLIENT_BINARY, "-report"}, environment);
    EXPECT_EQ(listed.Status, 0);
    const std::size_t full = listed.Output.find("100%");
    ASSERT_NE(full, std::string::npos) << listed.Output;
    EXPECT_NE(listed.Output.find((*efficiency)[1] + "%", full + 4), std::string::npos) << listed.Output;
}

}  // namespace
