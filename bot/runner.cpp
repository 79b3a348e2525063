#include "bot/runner.hpp"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bot/bot.hpp"
#include "bot/server_dialer.hpp"
#include "client/core/match/random.hpp"
#include "client/core/match/thecode.hpp"
#include "client/link/server_link.hpp"
#include "common/log.hpp"

namespace bot {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int Run(const Options& options) {
    const std::shared_ptr<const client::TheCode> code = client::LoadTheCode();
    const std::uint64_t seed = client::SeedFromClock();

    const int count = options.Matches == 0 ? 1 : 2 * options.Matches;
    // With the client's limit: a server that does not answer is given up
    // in time, as the game gives it up.
    const Dialer dialer = ServerDialer(options.Connect, client::DialLimit);
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < count; ++i) {
        Settings settings{options.Difficulty, options.Wpm, options.Forever,
                          count == 1 ? std::string("bot") : fmt::format("bot {}", i + 1),
                          static_cast<std::uint32_t>(seed + static_cast<std::uint64_t>(i))};
        bots.push_back(std::make_unique<Bot>(std::move(settings), dialer, code));
    }
    logging::Printf("bot: {} {} at level {}, {} wpm{}", count, count == 1 ? "bot" : "bots", NameOf(options.Difficulty),
                    options.Wpm, options.Forever ? ", forever" : "");

    const Clock::time_point begin = Clock::now();
    const auto deadline = begin + std::chrono::seconds(options.Seconds);
    // Frame time is counted from the start in whole milliseconds, so the
    // frames' steps add up to the time that has passed.
    Milliseconds previous{0};
    std::size_t started = 0;
    for (Clock::time_point frameStart = begin;; frameStart += std::chrono::milliseconds(FrameMs)) {
        const Clock::time_point now = Clock::now();
        const Milliseconds sinceBegin = std::chrono::duration_cast<Milliseconds>(now - begin);
        const Milliseconds deltaTime = sinceBegin - previous;
        previous = sinceBegin;
        if (options.Seconds > 0 && now >= deadline) {
            for (const auto& bot : bots) bot->Leave("time is up");
            break;
        }
        started = std::min(bots.size(), started + DialsPerFrame);
        bool allFinished = started == bots.size();
        for (std::size_t i = 0; i < started; ++i) {
            bots[i]->Frame(deltaTime);
            allFinished = allFinished && bots[i]->Finished();
        }
        if (allFinished) break;
        // A loop that fell behind starts the next frame at once rather than
        // running a burst of frames to catch up.
        if (frameStart < now - std::chrono::milliseconds(FrameMs)) frameStart = now;
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(FrameMs));
    }

    int won = 0, lost = 0, opponentLeft = 0, unreachable = 0;
    for (const auto& bot : bots) {
        switch (bot->LastOutcome()) {
        case Outcome::Won: ++won; break;
        case Outcome::Lost: ++lost; break;
        case Outcome::OpponentLeft: ++opponentLeft; break;
        case Outcome::Unreachable: ++unreachable; break;
        case Outcome::None: break;
        }
    }
    logging::Printf("bot: done; last matches: {} won, {} lost, {} won when the opponent left, {} could not reach the server",
                    won, lost, opponentLeft, unreachable);
    return unreachable > 0 ? 1 : 0;
}

}  // namespace bot
