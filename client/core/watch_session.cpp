#include "client/core/watch_session.hpp"

#include "client/core/record_as.hpp"
#include "client/core/replay_driver.hpp"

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
        if (state == WatchState::Joining) state = WatchState::List;
        return;
    case protocol::MsgWatchStart:
        if (const auto* start = RecordAs<protocol::MessageWatchStart>(record); start && state == WatchState::Joining) {
            clearMatch();
            joined = *start;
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

void WatchSession::Pick(const std::int64_t matchId) {
    if (state == WatchState::Lost) return;
    Send(link, protocol::MsgPick, protocol::Record{protocol::MessagePick{matchId}});
    clearMatch();
    refusal.clear();
    state = WatchState::Joining;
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
    starts.clear();
    end.reset();
    pending.clear();
    nextSender.reset();
    catchingUp = false;
}

void WatchSession::startMatch() {
    match = std::make_unique<DrivenMatch>(starts[0], code);
    match->Follow(followed);
    state = WatchState::Watching;
    catchingUp = true;
}

void WatchSession::Update(const float deltaTime) {
    if (!match || state == WatchState::Lost) return;
    if (!catchingUp) {
        for (const Command& command : pending) play(command);
        pending.clear();
        match->Update(deltaTime);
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
    match->Update(ReplayFrameMs);
    return true;
}

void WatchSession::play(const Command& command) {
    const protocol::Record* record = command.Record ? &*command.Record : nullptr;
    if (command.Sender != EndMarker) {
        match->Receive(command.Sender, command.Code, record);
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
}

}  // namespace client
