// The client program plays a recorded match back in its window: a whole bot
// match, played in this process through the client's own rules and written
// as a replay file, ends under `client -replay FILE` in the final state the
// live match ended in. A file that is no replay is refused with one line.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "client/core/match/end_state.hpp"
#include "client/core/replay/playback.hpp"
#include "client/core/replay/replay_file.hpp"
#include "common/log.hpp"
#include "support/bot_duel.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::ScratchDirectory;
using testing_support::XDisplay;

// The message of `client`'s log that begins with `prefix`, once there is one.
std::optional<std::string> WaitForMessage(const ChildProcess& client, const std::string& prefix,
                                          const std::chrono::seconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < giveUp) {
        for (const std::string& message : client.Messages()) {
            if (message.starts_with(prefix)) return message;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

class ReplayProgram : public ::testing::Test {
protected:
    void WriteFile(const std::string& name, const protocol::Bytes& bytes) const {
        std::ofstream(home.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    ScratchDirectory scratch{"client_replay_program"};
    ClientHome home{scratch.Path(), "client"};
};

TEST_F(ReplayProgram, AReplayFileEndsInTheLiveMatchsFinalState) {
    XDisplay display(scratch.Path());
    ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();

    const std::string mapText = testing_support::ReadFile(std::string(DATA_DIR) + "/map.txt");
    std::filesystem::current_path(SOURCE_DIR);  // the bots read data/words.txt from here
    logging::RedirectOutput([](std::string_view) {});
    testing_support::Duel duel(mapText, bot::Settings{bot::Level::Hard, 300, false, "bot 1", 7},
                               bot::Settings{bot::Level::Hard, 300, false, "bot 2", 8});
    const bool played = duel.Play(30 * 60 * 1000);
    logging::RedirectOutput(nullptr);
    ASSERT_TRUE(played);
    const client::Match& live = *duel.bots[0]->CurrentSession().CurrentMatch();
    ASSERT_TRUE(live.ShowEndScreen());
    const std::string ended = fmt::format(client::PlaybackEndFormat, client::EndStateText(client::EndStateOf(live)));
    WriteFile("duel.replay", client::WriteReplay(*duel.bots[0]->CurrentSession().CurrentRecording(),
                                                 client::PageHash(mapText)));

    const std::unique_ptr<ChildProcess> client = home.Start({"-replay", "duel.replay"}, display.Environment());
    ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "the client opened no window\n" << client->Log();
    // The coach off and 8x: the match plays to its end in seconds.
    ASSERT_TRUE(display.Press(client->Pid(), {"c", "plus", "plus", "plus"}));
    const std::optional<std::string> end = WaitForMessage(*client, "Replay ended:", 120s);
    ASSERT_TRUE(end.has_value()) << client->Log();
    EXPECT_EQ(*end, ended);
    ASSERT_TRUE(display.Press(client->Pid(), {"Escape"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

TEST_F(ReplayProgram, AFileThatIsNoReplayIsRefusedWithOneLine) {
    WriteFile("notes.replay", protocol::Bytes{'h', 'e', 'l', 'l', 'o'});
    const std::unique_ptr<ChildProcess> client = home.Start({"-replay", "notes.replay"}, {});
    EXPECT_EQ(client->Wait(20s), 1);
    const std::vector<std::string> messages = client->Messages();
    ASSERT_EQ(messages.size(), 1U) << client->Log();
    EXPECT_EQ(messages[0], fmt::format("notes.replay: {}", client::NotAReplayText));
}

}  // namespace
