#include "bot/bot.hpp"

#include "common/log.hpp"

namespace bot {

template <class... Args>
void Bot::log(fmt::format_string<Args...> format, Args&&... args) const {
    logging::Printf("{}: {}", settings.Name, fmt::format(format, std::forward<Args>(args)...));
}

Bot::Bot(Settings settings_, Dialer dial, std::shared_ptr<const client::TheCode> code)
    : settings(std::move(settings_)),
      pace(PaceOf(settings.Difficulty)),
      dialServer(std::move(dial)),
      session(std::move(code), std::make_shared<client::WordList>(), settings.Seed),
      random(settings.Seed),
      typist(settings.Wpm, pace.TypoShare) {}

void Bot::Frame(const Milliseconds deltaTime) {
    now += deltaTime;
    if (phase == Phase::Done) return;
    if (phase == Phase::Dial) {
        if (dialing) {
            takeDialOutcome();
        } else if (now >= nextDialAt) {
            dial();
        }
        return;
    }
    handleReceived();
    pressDueKeys();
    typeDueKeys();
    session.Update(std::chrono::duration<float, std::milli>(deltaTime).count());
    watch();
    if (phase == Phase::Playing) think();
    if (phase == Phase::EndScreen && now >= leaveAt) leaveMatch();
}

// The dial goes on off the frame's thread: a server that does not answer
// holds up this bot alone, never the others that share its frames.
void Bot::dial() {
    session.Connecting();
    dialing = dialServer(client::Inbox::DeliverTo(inbox));
    takeDialOutcome();
}

void Bot::takeDialOutcome() {
    std::optional<client::Dialing::Outcome> over = dialing();
    if (!over) return;
    dialing = nullptr;
    if (!over->Link) {
        log("cannot reach the server: {}", over->Error);
        if (settings.Forever) {
            nextDialAt = now + RedialTime;
        } else {
            outcome = Outcome::Unreachable;
            phase = Phase::Done;
        }
        return;
    }
    session.Connected(std::move(over->Link));
    phase = Phase::Waiting;
    log("connected, waiting for an opponent");
}

void Bot::handleReceived() {
    session.TakeReceived(*inbox);
}

// Logs what changed since the last frame, so that a match can be followed
// from the bot's log alone.
void Bot::watch() {
    if (session.ConnectionLost()) {
        serverLost();
        return;
    }
    const client::Match* match = session.CurrentMatch();
    if (phase == Phase::Waiting && session.State() == client::GameStatePlaying) {
        const client::Player& me = match->LocalPlayer();
        log("the match begins: I am {} at ({}, {}), the opponent at ({}, {})", match->StartMessage().MyTexture,
            me.Position().X, me.Position().Y, match->OtherPlayer().Position().X, match->OtherPlayer().Position().Y);
        phase = Phase::Playing;
        seen = Seen{};
        deaths = 0;
        refusedAt.reset();
        rowMemory = RowMemory{};
        nextThinkAt = now + Draw(pace.Think, random);
    }
    if (phase != Phase::Playing) return;
    if (match->ShowEndScreen()) {
        endMatch();
        return;
    }

    const client::Player& me = match->LocalPlayer();
    const client::Player& opponent = match->OtherPlayer();
    if (seen.alive && !me.IsAlive()) {
        ++deaths;
        log("I died ({} deaths), waiting to respawn", deaths);
        abandonPlan();
    } else if (!seen.alive && me.IsAlive()) {
        log("respawned at ({}, {})", me.Position().X, me.Position().Y);
        nextThinkAt = now + Draw(pace.Think, random);
    }
    if (seen.opponentAlive && !opponent.IsAlive()) log("the opponent died: {} kills", me.Kills());
    const bool targeted = match->Attack().CurrentTarget() != nullptr;
    if (seen.targeted && !targeted) log("the target is lost");
    seen = Seen{me.IsAlive(), opponent.IsAlive(), targeted};
}

// What a player does between moves: waits while it or the opponent moves,
// attacks while the opponent stands on screen, and closes in otherwise.
void Bot::think() {
    if (nextKey < plan.Keys.size() || now < nextThinkAt) return;
    const client::Match& match = *session.CurrentMatch();
    const client::Player& me = match.LocalPlayer();
    const client::Player& opponent = match.OtherPlayer();
    const bool targeted = match.Attack().CurrentTarget() != nullptr;
    if (!me.IsAlive() || me.teleporting()) return;
    if (match.Mode() == client::GameModeInsert) {
        if (targeted && !wordsUntypeable) return;  // typing goes on
        start(Plan{"back to normal mode", {{client::Plain(SDLK_ESCAPE), false, Draw(pace.KeyGap, random), Needs::Insert}}, false});
        return;
    }
    if (targeted && !wordsUntypeable) {
        start(Plan{"insert mode", {{client::Plain(SDLK_i), false, Draw(pace.KeyGap, random), Needs::Targeted}}, false});
        return;
    }
    if (!wordsUntypeable) {
        if (opponent.teleporting()) {
            nextThinkAt = now + Draw(pace.KeyGap, random);  // watching where it goes
            return;
        }
        if (!opponent.IsAlive()) {
            // A hard player waits where the opponent comes back to life.
            const Goal comeback{{match.StartMessage().EnemyPosX, match.StartMessage().EnemyPosY}, "the opponent's start"};
            if (settings.Difficulty == Level::Hard && !client::InView(match.View(), comeback.At)) {
                start(ChooseMove(match, comeback, settings.Difficulty, rowMemory, session.CodePar(), random));
            } else {
                nextThinkAt = now + Draw(pace.KeyGap, random);
            }
            return;
        }
        const bool refusedHere = refusedAt && refusedAt->first == me.Position() && refusedAt->second == opponent.Position();
        if (client::InView(match.View(), opponent.Position()) && !refusedHere) {
            start(Plan{"target",
                       {{client::Plain(SDLK_n), false, Draw(pace.KeyGap, random), Needs::Target},
                        {client::Plain(SDLK_i), false, Draw(pace.KeyGap, random), Needs::Targeted}},
                       false});
            return;
        }
    }
    // A move drops the target, and with it words that cannot be typed.
    wordsUntypeable = false;
    start(ChooseMove(match, Goal{opponent.Position(), "the opponent"}, settings.Difficulty, rowMemory, session.CodePar(),
                     random));
}

void Bot::start(Plan next) {
    log("{}", next.Why);
    plan = std::move(next);
    nextKey = 0;
    nextKeyAt = now + (plan.Keys.empty() ? Milliseconds{0} : plan.Keys.front().After);
}

void Bot::pressDueKeys() {
    while (nextKey < plan.Keys.size() && now >= nextKeyAt) {
        const PlannedKey& key = plan.Keys[nextKey];
        if (key.WaitsForJumps && Jumping(session)) {
            nextKeyAt = now + key.After;
            return;
        }
        if (!Holds(key.When, session)) {
            abandonPlan();
            return;
        }
        press(key);
        ++nextKey;
        const client::Match* match = session.CurrentMatch();
        if (key.Key.sym == SDLK_n && match != nullptr && match->Attack().CurrentTarget() == nullptr) {
            refusedAt = std::pair{match->LocalPlayer().Position(), match->OtherPlayer().Position()};
        }
        if (nextKey < plan.Keys.size()) {
            nextKeyAt += plan.Keys[nextKey].After;
        } else {
            nextThinkAt = now + Draw(pace.Think, random);
        }
    }
}

// A plan cut short still lets go of the keys it holds down, and cancels a
// find that waits for its character.
void Bot::abandonPlan() {
    for (; nextKey < plan.Keys.size(); ++nextKey) {
        if (plan.Keys[nextKey].Release) press(plan.Keys[nextKey]);
    }
    const client::Match* match = session.CurrentMatch();
    if (match != nullptr && match->Keys().FindPending()) press({client::Plain(SDLK_ESCAPE), false, Milliseconds{0}, Needs::Normal});
    nextThinkAt = now + Draw(pace.Think, random);
}

// Keys go in as the window hands them over, through the session. No key
// down goes to a match that is over (its end screen, or the server gone):
// there Escape would leave for the menu, which the bot does in its own time.
void Bot::press(const PlannedKey& key) {
    if (key.Release) {
        session.handleKeyUp(key.Key);
        return;
    }
    if (session.State() != client::GameStatePlaying) return;
    if (session.CurrentMatch()->ShowEndScreen() || session.ConnectionLost()) return;
    session.handleKeyDown(key.Key);
    if (key.Text != 0) session.handleTextInput(std::string_view(&key.Text, 1));
}

// Letters go in one at a time at the typing speed, each only while insert
// mode still has its target: a target dropped between two letters would
// otherwise turn the next letter into a normal-mode command.
void Bot::typeDueKeys() {
    const auto typingNow = [&] {
        return phase == Phase::Playing && Holds(Needs::Insert, session) &&
               session.CurrentMatch()->Attack().CurrentTarget() != nullptr &&
               !session.CurrentMatch()->Attack().CurrentTargetWords().empty() && !wordsUntypeable;
    };
    if (!typingNow()) {
        typing = false;
        return;
    }
    if (!typing) {
        typing = true;
        nextLetterAt = now + typist.Gap(random);
    }
    while (typingNow() && now >= nextLetterAt) {
        const client::Match& match = *session.CurrentMatch();
        const client::TypingAttack& attack = match.Attack();
        const std::string word = attack.CurrentTargetWords().front();
        const auto key = typist.NextKey(attack.CurrentWord(), word, random);
        if (!key) {
            log("the word {} cannot be typed: moving on for new words", word);
            wordsUntypeable = true;
            return;
        }
        const bool completes = key->sym != SDLK_BACKSPACE && attack.CurrentWord() + static_cast<char>(key->sym) == word;
        session.handleKeyDown(*key);
        if (completes) log("typed word {}: the opponent has {} health", word, match.OtherPlayer().health());
        nextLetterAt += typist.Gap(random);
    }
}

// The match's own report says how it ended.
void Bot::endMatch() {
    abandonPlan();
    const client::MatchReport& report = session.CurrentMatch()->Report();
    // Where this player stands once a jump under way has landed, for a
    // viewer's copy of the match to be checked against.
    const client::Player& me = session.CurrentMatch()->LocalPlayer();
    const client::Position& landed = me.Landed();
    log("the match ends with me at ({}, {}), {} kills, {} deaths", landed.X, landed.Y, me.Kills(), deaths);
    switch (report.Outcome) {
    case client::MatchOutcome::Lost:
        outcome = Outcome::Lost;
        log("lost the match, {} kills to {}", report.Kills, deaths);
        break;
    case client::MatchOutcome::Won:
        outcome = Outcome::Won;
        log("won the match, {} kills to {}", report.Kills, deaths);
        break;
    case client::MatchOutcome::OpponentLeft:
        outcome = Outcome::OpponentLeft;
        log("won the match: the opponent left");
        break;
    case client::MatchOutcome::Quit: break;  // the bot's own leaving, which Leave logs
    }
    phase = Phase::EndScreen;
    leaveAt = now + EndScreenTime;
}

void Bot::leaveMatch() {
    log("leaving");
    ++matchesPlayed;
    backToMenu(outcome);
}

// The server is gone: like a player, back to the menu, and dial again when
// playing on.
void Bot::serverLost() {
    abandonPlan();
    log("the connection to the server is lost");
    backToMenu(Outcome::Unreachable);
}

// Back on the menu: the next dial when playing on, else done with `last`.
void Bot::backToMenu(const Outcome last) {
    session.leaveToMenu();
    if (settings.Forever) {
        phase = Phase::Dial;
        nextDialAt = now + RedialTime;
    } else {
        outcome = last;
        phase = Phase::Done;
    }
}

void Bot::Leave(const std::string_view why) {
    if (phase == Phase::Done) return;
    if (phase != Phase::Dial) {
        abandonPlan();
        log("{}: leaving", why);
        session.leaveToMenu();
    }
    dialing = nullptr;  // cancels a dial under way
    phase = Phase::Done;
}

}  // namespace bot
