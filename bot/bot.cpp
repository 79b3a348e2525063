#include "bot/bot.hpp"

#include "protocol/log.hpp"

namespace bot {
namespace {

client::SpriteTexture NoSprite(const std::string&) {
    return nullptr;
}

}  // namespace

template <class... Args>
void Bot::log(fmt::format_string<Args...> format, Args&&... args) const {
    logging::Printf("{}: {}", settings.Name, fmt::format(format, std::forward<Args>(args)...));
}

Bot::Bot(Settings settings_, Dialer dial, const std::string_view mapText)
    : settings(std::move(settings_)),
      pace(PaceOf(settings.Difficulty)),
      dialServer(std::move(dial)),
      random(settings.Seed),
      typist(settings.Wpm, pace.TypoShare) {
    game.theCode = std::make_unique<client::TheCode>(mapText);
}

void Bot::Frame(const float deltaTime) {
    now += deltaTime;
    if (phase == Phase::Done) return;
    if (phase == Phase::Dial) {
        if (now >= nextDialAt) dial();
        return;
    }
    handleReceived();
    pressDueKeys();
    typeDueKeys();
    if (game.state == client::GameStatePlaying) {
        game.updatePlayers(deltaTime);
        game.createMissingPlayers(NoSprite);
        game.placeFlashesUndrawn();
    }
    watch();
    if (phase == Phase::Playing) think();
    if (phase == Phase::EndScreen && now >= leaveAt) leaveMatch();
}

void Bot::dial() {
    game.state = client::GameStateConnecting;
    client::LinkPtr link = dialServer([inbox = inbox](const std::uint64_t serial, const protocol::NetworkMessage code,
                                                      const protocol::Record* record) {
        inbox->Push(serial, code, record);
    });
    if (!link) {
        log("cannot reach the server");
        if (settings.Forever) {
            nextDialAt = now + RedialMs;
        } else {
            outcome = Outcome::Unreachable;
            phase = Phase::Done;
        }
        return;
    }
    game.client = std::move(link);
    game.state = client::GameStateWaiting;
    phase = Phase::Waiting;
    log("connected, waiting for an opponent");
}

// Only the current link speaks for the game: what a link left behind still
// delivers is dropped, as the client does.
void Bot::handleReceived() {
    for (const Received& received : inbox->Take()) {
        if (!game.client || received.Serial != game.client->Serial()) continue;
        game.handleUserEvent(received.Code, received.Record ? &*received.Record : nullptr);
    }
}

// Logs what changed since the last frame, so that a match can be followed
// from the bot's log alone.
void Bot::watch() {
    if (phase == Phase::Waiting && game.state == client::GameStatePlaying && game.localPlayer) {
        const client::Player& me = *game.localPlayer;
        log("the match begins: I am {} at ({}, {}), the opponent at ({}, {})", game.startMessage->MyTexture,
            me.Position.X, me.Position.Y, game.otherPlayer->Position.X, game.otherPlayer->Position.Y);
        phase = Phase::Playing;
        seen = Seen{};
        deaths = 0;
        refusedAt.reset();
        rowMemory = RowMemory{};
        nextThinkAt = now + Draw(pace.Think, random);
    }
    if (phase != Phase::Playing) return;
    // The flag is left set from an earlier match until the next one starts.
    if (game.showEndScreen) {
        endMatch();
        return;
    }

    const client::Player& me = *game.localPlayer;
    const client::Player& opponent = *game.otherPlayer;
    if (seen.alive && !me.IsAlive()) {
        ++deaths;
        log("I died ({} deaths), waiting to respawn", deaths);
        abandonPlan();
    } else if (!seen.alive && me.IsAlive()) {
        log("respawned at ({}, {})", me.Position.X, me.Position.Y);
        nextThinkAt = now + Draw(pace.Think, random);
    }
    if (seen.opponentAlive && !opponent.IsAlive()) log("the opponent died: {} kills", me.Kills);
    const bool targeted = game.currentTarget != nullptr;
    if (seen.targeted && !targeted) log("the target is lost");
    seen = Seen{me.IsAlive(), opponent.IsAlive(), targeted};
}

// What a player does between moves: waits while it or the opponent moves,
// attacks while the opponent stands on screen, and closes in otherwise.
void Bot::think() {
    if (nextKey < plan.Keys.size() || now < nextThinkAt) return;
    const client::Player& me = *game.localPlayer;
    const client::Player& opponent = *game.otherPlayer;
    if (!me.IsAlive() || me.teleporting) return;
    if (game.mode == client::GameModeInsert) {
        if (game.currentTarget != nullptr && !wordsUntypeable) return;  // typing goes on
        start(Plan{"back to normal mode", {{Key(SDLK_ESCAPE), false, Draw(pace.KeyGap, random), Needs::Insert}}, false});
        return;
    }
    if (game.currentTarget != nullptr && !wordsUntypeable) {
        start(Plan{"insert mode", {{Key(SDLK_i), false, Draw(pace.KeyGap, random), Needs::Targeted}}, false});
        return;
    }
    if (!wordsUntypeable) {
        if (opponent.teleporting) {
            nextThinkAt = now + Draw(pace.KeyGap, random);  // watching where it goes
            return;
        }
        if (!opponent.IsAlive()) {
            // A hard player waits where the opponent comes back to life.
            const Goal comeback{{game.startMessage->EnemyPosX, game.startMessage->EnemyPosY}, "the opponent's start"};
            if (settings.Difficulty == Level::Hard && !OnScreen(game.camera, comeback.At)) {
                start(ChooseMove(game, comeback, settings.Difficulty, rowMemory, random));
            } else {
                nextThinkAt = now + Draw(pace.KeyGap, random);
            }
            return;
        }
        const bool refusedHere = refusedAt && refusedAt->first == me.Position && refusedAt->second == opponent.Position;
        if (OpponentOnScreen(game) && !refusedHere) {
            start(Plan{"target",
                       {{Key(SDLK_n), false, Draw(pace.KeyGap, random), Needs::Target},
                        {Key(SDLK_i), false, Draw(pace.KeyGap, random), Needs::Targeted}},
                       false});
            return;
        }
    }
    // A move drops the target, and with it words that cannot be typed.
    wordsUntypeable = false;
    start(ChooseMove(game, Goal{opponent.Position, "the opponent"}, settings.Difficulty, rowMemory, random));
}

void Bot::start(Plan next) {
    log("{}", next.Why);
    plan = std::move(next);
    nextKey = 0;
    nextKeyAt = now + (plan.Keys.empty() ? 0 : plan.Keys.front().After);
}

void Bot::pressDueKeys() {
    while (nextKey < plan.Keys.size() && now >= nextKeyAt) {
        const PlannedKey& key = plan.Keys[nextKey];
        if (!Holds(key.When, game)) {
            abandonPlan();
            return;
        }
        press(key);
        ++nextKey;
        if (key.Key.sym == SDLK_n && game.currentTarget == nullptr) {
            refusedAt = std::pair{game.localPlayer->Position, game.otherPlayer->Position};
        }
        if (nextKey < plan.Keys.size()) {
            nextKeyAt += plan.Keys[nextKey].After;
        } else {
            nextThinkAt = now + Draw(pace.Think, random);
        }
    }
}

// A plan cut short still lets go of the keys it holds down.
void Bot::abandonPlan() {
    for (; nextKey < plan.Keys.size(); ++nextKey) {
        if (plan.Keys[nextKey].Release) press(plan.Keys[nextKey]);
    }
    nextThinkAt = now + Draw(pace.Think, random);
}

void Bot::press(const PlannedKey& key) {
    if (key.Release) {
        game.handleKeyUp(key.Key);
    } else if (game.state == client::GameStatePlaying && !game.showEndScreen) {
        game.handlePlayingKeyDown(key.Key);
    }
}

// Letters go in one at a time at the typing speed, each only while insert
// mode still has its target: a target dropped between two letters would
// otherwise turn the next letter into a normal-mode command.
void Bot::typeDueKeys() {
    const auto typingNow = [&] {
        return phase == Phase::Playing && Holds(Needs::Insert, game) && game.currentTarget != nullptr &&
               !game.currentTargetWords.empty() && !wordsUntypeable;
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
        const std::string word = game.currentTargetWords.front();
        const auto key = typist.NextKey(game.currentWord, word, random);
        if (!key) {
            log("the word {} cannot be typed: moving on for new words", word);
            wordsUntypeable = true;
            return;
        }
        const bool completes = key->sym != SDLK_BACKSPACE && game.currentWord + static_cast<char>(key->sym) == word;
        game.handlePlayingKeyDown(*key);
        if (completes) log("typed word {}: the opponent has {} health", word, game.otherPlayer->health);
        nextLetterAt += typist.Gap(random);
    }
}

void Bot::endMatch() {
    abandonPlan();
    const std::uint64_t kills = game.localPlayer ? game.localPlayer->Kills : 0;
    if (!game.localPlayerWon) {
        outcome = Outcome::Lost;
        log("lost the match, {} kills to {}", kills, deaths);
    } else if (kills >= client::KillLimit) {
        outcome = Outcome::Won;
        log("won the match, {} kills to {}", kills, deaths);
    } else {
        outcome = Outcome::OpponentLeft;
        log("won the match: the opponent left");
    }
    phase = Phase::EndScreen;
    leaveAt = now + EndScreenMs;
}

void Bot::leaveMatch() {
    log("leaving");
    ++matchesPlayed;
    game.leaveToMenu();
    if (settings.Forever) {
        phase = Phase::Dial;
        nextDialAt = now + RedialMs;
    } else {
        phase = Phase::Done;
    }
}

void Bot::Leave(const std::string_view why) {
    if (phase == Phase::Done) return;
    if (phase != Phase::Dial) {
        abandonPlan();
        log("{}: leaving", why);
        game.leaveToMenu();
    }
    phase = Phase::Done;
}

}  // namespace bot
