// Replays: a jump in playback runs the match again from its start at full
// speed, so a whole 10-minute match must replay in well under 50 ms.
//
// The recording is made up but paced like a fast match: each player moves
// about every 1.3 s (steps and jumps across the page), each types a word
// about every 2 s, someone dies about every 45 s and comes back a second
// later, and the match ends after ten minutes. BM_ReplayWholeMatch replays it
// from its start to its end (ReplayDriver::Restart, RunToEnd), reporting the
// commands and the replay file's size; BM_ReadReplayFile reads that file.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "client/core/replay/replay_driver.hpp"
#include "client/core/replay/replay_file.hpp"

namespace {

constexpr std::uint32_t MatchMs = 10 * 60 * 1000;
constexpr std::uint64_t Page = 1;

// The centre of a random cell of the map.
float Cell(std::mt19937& random) {
    return static_cast<float>(32 + 64 * std::uniform_int_distribution<int>(0, 19)(random));
}

std::shared_ptr<const client::MatchRecording> FastMatch() {
    const protocol::MessageGameStart start{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248};
    client::MatchRecording recording(start);
    std::mt19937 random(29);
    struct Due {
        std::uint32_t move;
        std::uint32_t word;
    };
    Due due[2] = {{300, 1000}, {900, 1700}};
    const protocol::NetworkMessage steps[] = {protocol::MsgMoveLeft, protocol::MsgMoveRight, protocol::MsgMoveUp,
                                              protocol::MsgMoveDown};
    std::uint32_t nextDeath = 45000;
    std::uint8_t dying = 1;
    for (std::uint32_t now = 0; now < MatchMs; now += 10) {
        for (std::uint8_t player = 0; player < 2; ++player) {
            if (now >= due[player].move) {
                if (random() % 3 == 0) {
                    recording.Append({now, player, protocol::MsgTeleport,
                                      protocol::MessagePlayerTeleport{Cell(random), Cell(random)}});
                } else {
                    recording.Append({now, player, steps[random() % 4], std::nullopt});
                }
                due[player].move = now + 1100 + random() % 400;
            }
            if (now >= due[player].word) {
                recording.Append({now, player, protocol::MsgDamage,
                                  protocol::MessagePlayerDamage{10 + static_cast<std::int64_t>(random() % 10)}});
                due[player].word = now + 1500 + random() % 1000;
            }
        }
        if (now == nextDeath) recording.Append({now, dying, protocol::MsgKilled, std::nullopt});
        if (now == nextDeath + 1000) {
            const float x = dying == 0 ? start.MyPosX : start.EnemyPosX;
            const float y = dying == 0 ? start.MyPosY : start.EnemyPosY;
            recording.Append({now, dying, protocol::MsgRespawn, protocol::MessagePlayerRespawn{x, y}});
            dying ^= 1U;
            nextDeath += 45000;
        }
    }
    recording.Append({MatchMs, 0, protocol::MsgGameEnd, std::nullopt});
    recording.SetEndMs(MatchMs + 1000);
    return std::make_shared<const client::MatchRecording>(std::move(recording));
}

void BM_ReplayWholeMatch(benchmark::State& state) {
    const auto recording = FastMatch();
    client::ReplayDriver replay(recording, std::make_shared<const client::TheCode>(""));
    for (auto _ : state) {
        replay.Restart();
        replay.RunToEnd();
        benchmark::DoNotOptimize(replay.Match().PlayerAt(0).Position());
    }
    state.counters["commands"] = static_cast<double>(recording->Commands().size());
    state.counters["file_bytes"] = static_cast<double>(client::WriteReplay(*recording, Page).size());
    state.counters["over"] = replay.Match().Over() ? 1 : 0;
}
BENCHMARK(BM_ReplayWholeMatch)->Unit(benchmark::kMillisecond);

void BM_ReadReplayFile(benchmark::State& state) {
    const protocol::Bytes file = client::WriteReplay(*FastMatch(), Page);
    for (auto _ : state) {
        const client::ReplayRead read = client::ReadReplay(file, Page);
        benchmark::DoNotOptimize(read.Recording->Commands().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadReplayFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
