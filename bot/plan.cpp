/*
 * Builds the timed key lists for steps, motions and par paths, and tests the conditions their keys
 * carry. The builders look at the match's pending count and g once, when the plan is made, and
 * draw a random wait for each key. Keys that lead up to a motion need only normal mode; the key
 * that completes it needs Move.
 */
#include "bot/plan.hpp"

namespace bot {
namespace {

bool Standing(const client::Player& player) {
    return player.IsAlive() && !player.teleporting();
}

}  // namespace

// Nothing is answered before the game is looked at, so a held key can still be released after the
// match ends or the player dies.
bool Holds(const Needs needs, const client::Session& session) {
    if (needs == Needs::Nothing) return true;
    const client::Match* match = session.CurrentMatch();
    if (session.State() != client::GameStatePlaying || match->ShowEndScreen()) return false;
    if (needs == Needs::Insert) return match->Mode() == client::GameModeInsert;
    if (match->Mode() != client::GameModeNormal) return false;
    switch (needs) {
    case Needs::Normal: return true;
    // A dead opponent does not stop a move, only one in a jump does; Target below also needs the
    // opponent alive.
    case Needs::Move: return Standing(match->LocalPlayer()) && !match->OtherPlayer().teleporting();
    case Needs::Target: return Standing(match->LocalPlayer()) && Standing(match->OtherPlayer());
    case Needs::Targeted: return match->Attack().CurrentTarget() != nullptr;
    default: return false;
    }
}

bool Jumping(const client::Session& session) {
    const client::Match* match = session.CurrentMatch();
    return session.State() == client::GameStatePlaying && match != nullptr &&
           (match->LocalPlayer().teleporting() || match->OtherPlayer().teleporting());
}

// Both ends can be drawn: 80 to 160 ms may give exactly 80 or 160. Low must not exceed High.
std::chrono::milliseconds Draw(const Span& span, Random& random) {
    using Rep = std::chrono::milliseconds::rep;
    return std::chrono::milliseconds(std::uniform_int_distribution<Rep>(span.Low.count(), span.High.count())(random));
}

// A share of 0 draws nothing from random; a share above 1 is outside what the distribution
// accepts.
bool Chance(const double share, Random& random) {
    return share > 0 && std::bernoulli_distribution(share)(random);
}

Plan StepPlan(std::string why, const SDL_Keycode sym, const Pace& pace, Random& random) {
    Plan plan{std::move(why), {}, true};
    plan.Keys.push_back({client::Plain(sym), false, Draw(pace.KeyGap, random), Needs::Move});
    // The wait counts from the press, so it is the time the key stays down.
    plan.Keys.push_back({client::Plain(sym), true, Draw(pace.StepHold, random), Needs::Nothing});
    return plan;
}

Plan MotionPlan(std::string why, const std::vector<client::KeyPress>& keys, const client::Match& match,
                const Pace& pace, Random& random) {
    Plan plan{std::move(why), {}, true};
    const auto usesCount = [&] {
        for (const client::KeyPress& key : keys) {
            if (key.sym == SDLK_g && client::ShiftHeld(key)) return true;
        }
        return false;
    }();
    // With a 3 left pending, 12G is typed as g, 1, 2, G, so the old count does not run into the
    // new one.
    if (usesCount && !match.Keys().Count().empty()) {
        plan.Keys.push_back({client::Plain(SDLK_g), false, Draw(pace.KeyGap, random), Needs::Normal});
    }
    // A g left pending would turn the first g of gg into the motion itself.
    const bool gg = keys.size() == 2 && keys[0].sym == SDLK_g && !client::ShiftHeld(keys[0]);
    // With a g pending, gg shrinks to its second g, which is still the last key and so carries
    // Move.
    const std::size_t first = gg && match.Keys().PendingG() ? 1 : 0;
    for (std::size_t i = first; i < keys.size(); ++i) {
        const bool last = i + 1 == keys.size();
        plan.Keys.push_back({keys[i], false, Draw(pace.KeyGap, random), last ? Needs::Move : Needs::Normal});
    }
    return plan;
}


Plan ParPlan(std::string why, const client::ParPath& path, const client::Match& match, const Pace& pace,
             Random& random) {
    Plan plan{std::move(why), {}, true};
    // What an earlier plan cut short left pending: a count goes with a g,
    // and a pending g stands for the first g of gg.
    bool pendingG = match.Keys().PendingG();
    if (!match.Keys().Count().empty()) {
        plan.Keys.push_back({client::Plain(SDLK_g), false, Draw(pace.KeyGap, random), Needs::Normal, 0, true});
        // The clearing g doubles as the first g of an opening gg, which then adds just one more.
        pendingG = true;
    }
    std::size_t first = 0;
    for (std::size_t motion = 0; motion < path.Motions.size(); ++motion) {
        // MotionEnds holds the index of each motion's last key in the flat key list: for 12G then
        // w the ends are 2 and 3, so the second motion starts at key 3.
        const std::size_t last = path.MotionEnds[motion];
        const bool step = client::StepKeyOf(path.Motions[motion]) != nullptr;
        std::size_t key = first;
        if (motion == 0 && pendingG && path.Motions[motion] == client::Motion::FirstLine) ++key;
        for (; key <= last; ++key) {
            const client::Keystroke& typed = path.Keys[key];
            plan.Keys.push_back({typed.Key, false, Draw(pace.KeyGap, random), key == last ? Needs::Move : Needs::Normal,
                                 typed.Text, true});
        }
        // Released before the next motion's first key, and without waiting for jumps, so the step
        // key does not stay down through one.
        if (step) plan.Keys.push_back({path.Keys[last].Key, true, Draw(pace.StepHold, random), Needs::Nothing});
        first = last + 1;
    }
    return plan;
}

}  // namespace bot
