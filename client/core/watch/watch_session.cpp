#include "client/core/watch/watch_session.hpp"

#include <fmt/format.h>

#include "client/core/teaching/par.hpp"
#include "client/core/match/record_as.hpp"
#include "client/core/replay/replay_driver.hpp"
#include "common/log.hpp"

namespace client {

WatchSession::WatchSession(std::shared_ptr<const TheCode> code_) : code(std::move(code_)) {}

void WatchSession::Receive(const ReceivedCommand& received) {
    if (received.Ended) {
        state = WatchState::Lost;
        return;
    }
    Receive(received.Code, received.Record ? &*received.Record : nullptr);
}

void WatchSession::Receive(const protocol::NetworkMessage code_, const protocol::Record* record) {
    if (state == WatchState::Lost) return;
    switch (code_) {
    case protocol::MsgListedMatch:
        if (const auto* listed = RecordAs<protocol::MessageListedMatch>(record); listed && listing.size() < MostListedMatches) {
            listing.push_back(*listed);
        }
        return;
    case protocol::MsgListEnd:
        matches.swap(listing);
        listing.clear();
        return;
    case protocol::MsgWatchRefused:
        if (const auto* refused = RecordAs<protocol::MessageWatchRefused>(record)) refusal = refused->Reason;
        if (answeredLastPick() && state == WatchState::Joining) state = WatchState::List;
        return;
    case protocol::MsgWatchStart:
        if (const auto* start = RecordAs<protocol::MessageWatchStart>(record);
            start && answeredLastPick() && state == WatchState::Joining) {
            clearMatch();
            joined = *start;
            if (joined.Missed > 0) {
                missedStart = fmt::format(MissedStartFormat, joined.Missed);
                logging::Print(missedStart);
            }
        }
        return;
    case protocol::MsgGameStart:
        if (const auto* start = RecordAs<protocol::MessageGameStart>(record);
            start && state == WatchState::Joining && starts.size() < 2) {
            starts.push_back(*start);
            if (starts.size() == 2) startMatch();
        }
        return;
    case protocol::MsgFromFirst: nextSender = 0; return;
    case protocol::MsgFromSecond: nextSender = 1; return;
    case protocol::MsgMatchEnd:
        if (const auto* over = RecordAs<protocol::MessageMatchEnd>(record);
            over && state == WatchState::Watching && over->MatchId == joined.MatchId) {
            end = *over;
            pending.push_back(Command{EndMarker, code_, *record});
        }
        return;
    default:
        // A player's command: it counts only behind its sender's mark.
        if (nextSender && state == WatchState::Watching && !end && pending.size() < MostPendingCommands) {
            pending.push_back(Command{*nextSender, code_, record != nullptr ? std::optional(*record) : std::nullopt});
        }
        nextSender.reset();
        return;
    }
}

// An answer to a pick the viewer has since replaced is not the one it waits
// for. A refusal with no pick waiting (the viewer limit) counts.
bool WatchSession::answeredLastPick() {
    if (answersDue == 0) return true;
    return --answersDue == 0;
}

void WatchSession::Pick(const std::int64_t matchId) {
    if (state == WatchState::Lost) return;
    Send(link, protocol::MsgPick, protocol::Record{protocol::MessagePick{matchId}});
    if (matchId != 0 && link) ++answersDue;
    clearMatch();
    refusal.clear();
    picked = matchId;
    state = WatchState::Joining;
}

void WatchSession::FellBehind() {
    if (state != WatchState::Joining && state != WatchState::Watching) return;
    logging::Printf(FellBehindFormat, picked);
    Pick(picked);
}

void WatchSession::BackToList() {
    if (state == WatchState::Lost) return;
    if (state == WatchState::Watching || state == WatchState::Joining) {
        Send(link, protocol::MsgPick, protocol::Record{protocol::MessagePick{0}});
    }
    clearMatch();
    state = WatchState::List;
}

void WatchSession::Follow(const std::uint8_t index) {
    followed = index & 1U;
    if (match) match->Follow(followed);
}

void WatchSession::clearMatch() {
    match.reset();
    trips.reset();
    tripReports.reset();
    missedStart.clear();
    starts.clear();
    end.reset();
    pending.clear();
    nextSender.reset();
    catchingUp = false;
}

void WatchSession::startMatch() {
    match = std::make_unique<DrivenMatch>(starts[0], code);
    // Without the match's first commands the players may stand anywhere.
    const bool kept = joined.Missed <= 0;
    trips = std::make_unique<WatchedTrips>(
        kept ? std::optional(Position{starts[0].MyPosX, starts[0].MyPosY}) : std::nullopt,
        kept ? std::optional(Position{starts[0].EnemyPosX, starts[0].EnemyPosY}) : std::nullopt);
    match->Follow(followed);
    state = WatchState::Watching;
    catchingUp = true;
}

void WatchSession::Update(const float deltaTime) {
    if (!match || state == WatchState::Lost) return;
    if (!catchingUp) {
        for (const Command& command : pending) play(command);
        pending.clear();
        advance(deltaTime);
        return;
    }
    // Catching up: the burst plays on frames of its own, and the update's
    // time is not added to it. An update that finds nothing new has seen
    // the whole burst: what still waits plays out, and the match goes live.
    framesLeft = MostCatchUpFramesPerUpdate;
    const bool burst = !pending.empty();
    std::size_t played = 0;
    for (; played < pending.size(); ++played) {
        const Command& command = pending[played];
        if (command.Sender != EndMarker && !waitTurn(command.Sender)) break;
        play(command);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(played));
    if (burst) return;
    while ((match->Waiting(0) > 0 || match->Waiting(1) > 0) && runFrame()) {
    }
    if (match->Waiting(0) == 0 && match->Waiting(1) == 0) catchingUp = false;
}

// Runs frames until player `sender` has started every command before the
// next one; false when this update has no frames left for it.
bool WatchSession::waitTurn(const std::uint8_t sender) {
    for (std::size_t frames = 0; match->Waiting(sender) > 0 && frames < MostFramesPerCommand; ++frames) {
        if (!runFrame()) return false;
    }
    return true;
}

bool WatchSession::runFrame() {
    if (framesLeft == 0) return false;
    --framesLeft;
    advance(ReplayFrameMs);
    return true;
}

// A frame of the match, and of each player's trip: a player stands once it
// has landed and nothing of its waits.
void WatchSession::advance(const float deltaTime) {
    match->Update(deltaTime);
    const auto standing = [&](const std::uint8_t index) {
        return !match->PlayerAt(index).Flashing() && match->Waiting(index) == 0;
    };
    trips->Advance(deltaTime, {standing(0), standing(1)});
}

// Par searches from scratch for every trip: once, at the end, so that no
// frame of the match waits for it.
void WatchSession::scoreTrips() {
    trips->End();
    Par par(*code);
    tripReports = std::array<MatchReport, 2>{ScoreWatchedTrips(trips->Trips(0), par),
                                             ScoreWatchedTrips(trips->Trips(1), par)};
}

void WatchSession::play(const Command& command) {
    const protocol::Record* record = command.Record ? &*command.Record : nullptr;
    if (command.Sender != EndMarker) {
        match->Receive(command.Sender, command.Code, record);
        trips->Receive(command.Sender, command.Code, record);
        return;
    }
    // The server's word on the end stands where the commands did not say
    // it: a player who left sends nothing.
    const auto* over = RecordAs<protocol::MessageMatchEnd>(record);
    if (over != nullptr && !match->Over() && (over->Winner == 1 || over->Winner == 2)) {
        const auto winner = static_cast<std::uint8_t>(over->Winner - 1);
        // A player who left is the one whose leaving the match reads.
        if (over->Left != 0) {
            match->Receive(winner ^ 1U, protocol::MsgOpponentLeft, nullptr);
        } else {
            match->Receive(winner, protocol::MsgGameEnd, nullptr);
        }
    }
    state = WatchState::Ended;
    scoreTrips();
}

}  // namespace client
