#pragma once
// A practice round, without server or opponent: twenty targets on the code
// page, one at a time. The player reaches each with the motions of normal
// mode; its keys for a target, refused ones included, are scored against par
// from where it stood when the target appeared. Each target is a spot whose
// par sequence runs a motion of that target's focus. The code text shows
// throughout; time is kept and shown, never enforced.
//
// Threads: the thread that owns the game.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/teaching/drill_focus.hpp"
#include "client/core/drill/drill_report.hpp"
#include "client/core/teaching/key_log.hpp"
#include "client/core/match/key_press.hpp"
#include "client/core/match/normal_mode.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"
#include "client/core/match/thecode.hpp"

namespace client {

// A round's targets.
inline constexpr std::size_t DrillTargets = 20;

// Where the player starts a round: the first column of the page's middle row.
inline constexpr Position DrillStart{ColumnWidth, 10 * CellSize - CellSize / 2};

// A target's par lies between these many keys, in one or two motions: far
// enough to need a motion, near enough to read at a glance, and the focus a
// large part of the way.
inline constexpr std::int32_t NearestTarget = 2;
inline constexpr std::int32_t FarthestTarget = 6;
inline constexpr std::size_t MostMotions = 2;

// The lines of a round's report: the round, then each motion practised.
std::vector<std::string> RoundLines(const RoundReport& report, std::size_t targets);

// The log line of each target as it appears, its par a motion at a time
// ("12G $"), and of each reached.
inline constexpr std::string_view TargetFormat = "drill: target {} of {}, practise {}: par {}";
inline constexpr std::string_view ReachedFormat = "drill: reached with {} ({}): {}";
// A teleport has landed, at this pixel of the map: the next motion may start.
inline constexpr std::string_view LandedFormat = "drill: landed at ({}, {})";
inline constexpr std::string_view RoundLineFormat = "drill: {}";

class Drill {
public:
    // A round of `plan.size()` targets, each of its focus, on `code`; `par`
    // searches `code` and outlives the drill.
    Drill(std::shared_ptr<const TheCode> code, Par& par, std::vector<DrillFocus> plan, std::uint32_t seed);
    Drill(const Drill&) = delete;
    Drill& operator=(const Drill&) = delete;

    // The rules' part of a frame: the player's teleport, the camera, and a
    // target reached once the player has landed on it.
    void Update(float deltaTime);
    // Keys of normal mode move the player; Escape cancels what is pending
    // (leaving the round is the session's).
    void handleKeyDown(const KeyPress& key);
    void handleKeyUp(const KeyPress& key);
    void handleTextInput(std::string_view text);

    // Called once, at the round's end, with its report.
    std::function<void(const RoundReport&)> OnRoundEnd;

    const Player& LocalPlayer() const { return player; }
    const Camera& View() const { return camera; }
    const TheCode& Code() const { return *theCode; }
    const NormalMode& Keys() const { return keys; }

    std::size_t TargetCount() const { return plan.size(); }
    // 1 for the first target; the number of targets once the round is over.
    std::size_t TargetNumber() const { return reached + (finished ? 0 : 1); }
    const std::optional<Position>& Target() const { return target; }
    DrillFocus TargetFocus() const { return focus; }
    // The keys pressed for the current target so far, and its par.
    const KeyLog& KeysForTarget() const { return log; }
    const ParPath& TargetPar() const { return targetPar; }
    // "par", or the keys against par, of the last target reached; empty
    // before the first.
    const std::string& Verdict() const { return verdict; }

    bool Finished() const { return finished; }
    double Seconds() const { return seconds; }
    const RoundReport& Report() const { return report; }

private:
    // The tests' scene-setting (tests/support/scene.hpp) places the player
    // and the target.
    friend struct Scene;

    void nextTarget();
    void reach();
    void finish();
    void move(const NormalCommand& command);

    std::shared_ptr<const TheCode> theCode;
    Par& par;
    std::vector<DrillFocus> plan;
    std::mt19937 random;

    Player player{true, DrillStart};
    Camera camera;
    NormalMode keys;
    KeyLog log;

    std::size_t reached = 0;
    std::optional<Position> target;
    DrillFocus focus = DrillFocus::WordMotions;
    Motion practised = Motion::None;  // the motion of the focus that par runs
    ParPath targetPar;
    std::string verdict;
    bool finished = false;
    double seconds = 0;
    RoundReport report;
};

}  // namespace client
