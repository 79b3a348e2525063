/*
 * Runs a practice round as a chain of targets: nextTarget picks a spot and its par, Update notices
 * when the player has landed on it, and reach books the keys spent and goes on to the next target
 * or to finish. Key and text input pass through the normal-mode reader and become moves of the
 * player. The key log, the par and the target belong together: they are renewed in one go, from
 * the spot where the player stands at that moment.
 */
#include "client/core/drill/drill.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/log.hpp"

namespace client {
namespace {

// The whole cell of a spot shows in the view.
bool WhollyInView(const Camera& view, const Position& at) {
    const std::int32_t x = ToPixel(at.X);
    const std::int32_t y = ToPixel(at.Y);
    // The spot is the middle of its cell, so half a cell is checked each way; a cell flush with
    // the view's edge still counts.
    return x - CellSize / 2 >= view.X && x + CellSize / 2 <= view.X + view.W && y - CellSize / 2 >= view.Y &&
           y + CellSize / 2 <= view.Y + view.H;
}

}  // namespace

std::vector<std::string> RoundLines(const RoundReport& report, const std::size_t targets) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("Round over: {} of {} targets in {}, efficiency {}%", report.Targets(), targets,
                                Clock(report.Seconds), report.EfficiencyPercent()));
    for (const DrillResult& result : report.Results) {
        lines.push_back(fmt::format("{}: {} target{}, {} keys, par {}, {}%", MotionName(result.Motion), result.Targets,
                                    result.Targets == 1 ? "" : "s", result.Keys, result.Par,
                                    EfficiencyPercent(result.Par, result.Keys)));
    }
    return lines;
}

Drill::Drill(std::shared_ptr<const TheCode> code, Par& par_, std::vector<DrillFocus> plan_, const std::uint32_t seed)
    : theCode(std::move(code)), par(par_), plan(std::move(plan_)), random(seed) {
    camera = PlaceCamera(player.Position());
    // An empty plan has no first entry for nextTarget to read. The round is over at once, without
    // a report line or a call of OnRoundEnd.
    if (plan.empty()) {
        finished = true;
        return;
    }
    nextTarget();
}

void Drill::Update(const float deltaTime) {
    // Frame time comes in milliseconds. The clock stops with the round, while the player and the
    // camera go on moving.
    if (!finished) seconds += deltaTime / 1000;
    // Taken before the player's update, so that true here and false afterwards marks the one frame
    // in which a teleport lands.
    const bool teleporting = player.teleporting();
    player.Update(deltaTime);
    if (teleporting && !player.teleporting()) {
        logging::Printf(LandedFormat, ToPixel(player.Position().X), ToPixel(player.Position().Y));
    }
    // The camera follows the player's new position and must be set before the flash is placed in
    // it, and before reach, since nextTarget looks for spots in this view.
    camera = PlaceCamera(player.Position());
    player.PlaceFlash(camera);
    if (!finished && target && !player.teleporting() && player.Position() == *target) reach();
}

void Drill::handleKeyDown(const KeyPress& key) {
    if (finished) return;
    // Logged before it is read, so a key that leads to no move still reaches the log.
    log.Add(key);
    // While a find waits for its character, Read lets only Escape act.
    move(keys.Read(key, player.Position(), camera, *theCode));
}

void Drill::handleTextInput(const std::string_view text) {
    if (finished) return;
    const NormalCommand command = keys.ReadText(text, player.Position(), *theCode);
    // Text that gives no command leaves the log's entry for the key as it was.
    if (command.What != NormalCommand::None) log.Typed(text);
    move(command);
}

void Drill::handleKeyUp(const KeyPress& key) {
    // Not held back by the end of the round, unlike presses: a key still down at that moment has
    // its release passed on.
    ReleaseStep(player, key);
}

void Drill::move(const NormalCommand& command) {
    StartMove(player, command);
}

// A spot in view whose fewest keys from here run a motion of the target's
// focus; a focus that no spot near enough needs gives way to the next one.
void Drill::nextTarget() {
    log.Clear();
    // The search must start from the new position before Spots and To are asked.
    par.From(player.Position());
    const DrillFocus planned = plan[reached];
    for (std::size_t tried = 0; tried < DrillFocuses.size(); ++tried) {
        // The focus's enumerator value serves as its index in DrillFocuses, so the two orders must
        // agree. The remainder wraps the search: from the last focus, the second try is index 0.
        const auto planIndex = static_cast<std::size_t>(planned);
        focus = DrillFocuses[(planIndex + tried) % DrillFocuses.size()];
        std::vector<std::pair<Position, ParPath>> candidates;
        for (const ParSpot& spot : par.Spots()) {
            if (spot.Keys < NearestTarget || spot.Keys > FarthestTarget || !WhollyInView(camera, spot.At)) continue;
            std::optional<ParPath> path = par.To(spot.At);
            if (!path || path->Motions.size() > MostMotions) continue;
            if (std::any_of(path->Motions.begin(), path->Motions.end(),
                            [&](const Motion motion) { return InFocus(motion, focus); })) {
                candidates.emplace_back(spot.At, std::move(*path));
            }
        }
        if (candidates.empty()) continue;
        // The distribution includes both bounds, hence the size less one; the check for no
        // candidates above keeps that from wrapping round.
        auto& [at, path] = candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random)];
        target = at;
        targetPar = std::move(path);
        // The search cannot come up empty, as only paths with a motion in focus became candidates.
        // If two motions fit, the first is the one scored.
        practised = *std::find_if(targetPar.Motions.begin(), targetPar.Motions.end(),
                                  [&](const Motion motion) { return InFocus(motion, focus); });
        logging::Printf(TargetFormat, reached + 1, plan.size(), DrillFocusName(focus), targetPar.MotionsText());
        return;
    }
    // Nowhere to go from here: the round ends early.
    finish();
}

void Drill::reach() {
    const auto keyCount = log.Count();
    const auto parCount = static_cast<std::int64_t>(targetPar.Count());
    // Matching or beating par reads "par": 3 keys against 3 do, 4 against 3 get the comparison
    // text.
    verdict = keyCount <= parCount ? std::string("par") : TripAgainstPar(Trip{log.Text(), keyCount, targetPar.Text(), parCount});
    logging::Printf(ReachedFormat, log.Text(), keyCount, verdict);
    auto result = std::find_if(report.Results.begin(), report.Results.end(),
                               [&](const DrillResult& r) { return r.Motion == practised; });
    // A motion gets its entry when first reached, so the report lists motions in that order. The
    // iterator is taken anew because inserting may move the vector's storage.
    if (result == report.Results.end()) result = report.Results.insert(report.Results.end(), DrillResult{practised});
    ++result->Targets;
    result->Keys += keyCount;
    result->Par += parCount;
    // Raised before nextTarget, which reads the plan at this index.
    ++reached;
    if (reached < plan.size()) {
        nextTarget();
        return;
    }
    finish();
}

void Drill::finish() {
    // The state is settled before the callback runs, so a listener sees a finished round without a
    // target. After an early end the lines still count against the whole plan, such as 7 of 20
    // targets.
    target.reset();
    finished = true;
    report.Seconds = seconds;
    for (const std::string& line : RoundLines(report, plan.size())) logging::Printf(RoundLineFormat, line);
    if (OnRoundEnd) OnRoundEnd(report);
}

}  // namespace client
