// Frames per second of a running match against the least any frame must do.
// Needs a display: run it under Xvfb with a window manager (scripts/frame_bench).
//
// BM_BareFrame clears, copies the map picture and presents. BM_MatchFrame is
// a whole frame of the game in a match with both players in view, the code
// text shown and insert mode on with a target and typed text. Both report
// frames per second; the match frame also reports heap allocations per frame.

#include <sys/resource.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>

#include "bench/allocation_count.hpp"
#include "client/shell/game.hpp"

namespace {

client::Game* game = nullptr;

void Press(const SDL_Keycode key) {
    game->handleKeyDown({key, KMOD_NONE});
}

const client::Match& Match() {
    return *game->CurrentSession().CurrentMatch();
}

void StartMatch() {
    // Both players in the middle rows, next to each other, so the target is in view.
    const protocol::Record start =
        protocol::MessageGameStart{1, "data/player1.png", 640, 480, 2, "data/player2.png", 768, 480};
    client::Session& session = game->CurrentSession();
    session.Connected(std::make_shared<const client::Link>([](protocol::NetworkMessage, const protocol::Record*) {}));
    session.handleUserEvent(protocol::MsgGameStart, &start);
    game->frame(16);  // the first frame loads the pictures and makes the code text
    for (const SDL_Keycode key : {SDLK_n, SDLK_i, SDLK_v, SDLK_e}) Press(key);
}

// The code text shown or hidden: F1 works in normal mode, so the typing
// pauses for it and goes on with the same target and text.
void ShowTheCode(const bool shown) {
    if (Match().ShowTheCode() == shown) return;
    for (const SDL_Keycode key : {SDLK_ESCAPE, SDLK_F1, SDLK_i}) Press(key);
}

// CPU time of every thread of the process (the renderer's own threads
// included), in milliseconds.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Frames per second, and the CPU time each frame costs the process, which a
// busy machine disturbs less than the rate.
void ReportFrames(benchmark::State& state, const double cpuMsBefore) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] =
        benchmark::Counter(ProcessCpuMs() - cpuMsBefore, benchmark::Counter::kAvgIterations);
}

void BM_BareFrame(benchmark::State& state) {
    SDL_Renderer* renderer = game->Renderer();
    SDL_Texture* map = game->ViewOfMatch().Page().MapPicture().get();
    const SDL_Rect source{0, 0, client::CanvasWidth, client::CanvasHeight};
    const SDL_Rect canvas{0, 0, client::CanvasWidth, client::CanvasHeight};
    const double cpuMsBefore = ProcessCpuMs();
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, map, &source, &canvas);
        SDL_RenderPresent(renderer);
    }
    ReportFrames(state, cpuMsBefore);
}

// Argument 0 hides the code text, to show what the overlay costs.
void BM_MatchFrame(benchmark::State& state) {
    ShowTheCode(state.range(0) != 0);
    std::uint32_t previous = SDL_GetTicks();
    std::size_t inLoop = 0;
    const double cpuMsBefore = ProcessCpuMs();
    for (auto _ : state) {
        const std::size_t before = bench::Allocations();
        const std::uint32_t now = SDL_GetTicks();
        game->frame(now - previous);
        previous = now;
        inLoop += bench::Allocations() - before;
    }
    ReportFrames(state, cpuMsBefore);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(inLoop), benchmark::Counter::kAvgIterations);
    if (Match().Mode() != client::GameModeInsert || !Match().OpponentTargeted()) {
        state.SkipWithError("the match left insert mode or lost its target");
    }
}

BENCHMARK(BM_BareFrame)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MatchFrame)->ArgName("code")->Arg(1)->Arg(0)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    if (chdir(SOURCE_DIR) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    static client::Game theGame;
    game = &theGame;
    // The game waits for the display's refresh; the benchmark measures what
    // a frame costs, so it draws unpaced.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    game->openWindow();
    game->createTexts();
    StartMatch();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
