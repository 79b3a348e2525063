#include "client/core/session/session.hpp"

#include "common/log.hpp"
#include "rules/steps.hpp"

namespace client {
namespace {

// The match's link: each command it sends is recorded, then sent on `link`.
LinkPtr RecordedLink(LinkPtr link, std::shared_ptr<MatchRecording> recording) {
    return std::make_shared<const Link>(
        [link, recording](const protocol::NetworkMessage code, const protocol::Record* record) {
            recording->Sent(code, record);
            if (record != nullptr) {
                Send(link, code, *record);
            } else {
                Send(link, code);
            }
        },
        [link] {
            if (link) link->Close();
        });
}

std::uint32_t RecordedMs(const double ms) {
    if (!(ms > 0)) return 0;
    return ms < MostRecordedMs ? static_cast<std::uint32_t>(ms) : MostRecordedMs;
}

// The match's trips, with when and where each began and ended.
void KeepTrips(MatchRecording& recording, const Match& match) {
    const std::vector<Trip>& trips = match.Report().Trips;
    const std::vector<TripPlace>& places = match.TripPlaces();
    for (std::size_t i = 0; i < trips.size() && i < places.size(); ++i) {
        recording.AddTrip({RecordedMs(places[i].StartMs), RecordedMs(places[i].EndMs), places[i].Start, places[i].End,
                           trips[i].Keys, trips[i].KeyCount, trips[i].ParKeys, trips[i].Par});
    }
}

}  // namespace

Session::Session(std::shared_ptr<const TheCode> code, std::shared_ptr<WordList> words_, const std::uint64_t seed)
    : theCode(std::move(code)), words(std::move(words_)), random(seed) {}

void Session::Connecting() {
    state = GameStateConnecting;
    unreachable = false;
}

void Session::ServerUnreachable() {
    if (state == GameStateConnecting) unreachable = true;
}

void Session::Connected(LinkPtr link) {
    client = std::move(link);
    state = GameStateWaiting;
    connectionLost = false;
    dropMatch();
}

// The match stays as it was left until the next link or start replaces it.
void Session::leaveToMenu() {
    if (state == GameStatePlaying && !match->ShowEndScreen()) {
        // This player left: the opponent's win.
        recording->Add(LocalSender, protocol::MsgOpponentLeft, nullptr);
        match->Leave();
    }
    state = GameStateMainMenu;
    connectionLost = false;
    unreachable = false;
    drill.reset();
    playback.reset();
    if (client) client->Close();
    client = nullptr;
}

void Session::StartDrill(const std::array<MotionUse, MotionCount>& history, const std::uint32_t seed) {
    std::mt19937 planDraws(seed);
    drill = std::make_unique<Drill>(CodeMap(), CodePar(), PlanRound(history, DrillTargets, planDraws), seed);
    drill->OnRoundEnd = [this](const RoundReport& report) {
        if (OnRoundEnd) OnRoundEnd(report);
    };
    ++drillsStarted;
    leaving.Reset();
    state = GameStateDrill;
}

void Session::StartPlayback(std::shared_ptr<const MatchRecording> played, const CoachStops stops,
                            const GameState back) {
    leaveToMenu();
    playback = std::make_unique<Playback>(std::move(played), CodeMap(), stops);
    ++playbacksStarted;
    afterPlayback = back;
    state = GameStatePlayback;
}

void Session::ShowReplays() {
    leaveToMenu();
    state = GameStateReplays;
}

void Session::dropMatch() {
    if (match) showTheCode = match->ShowTheCode();
    match.reset();
}

void Session::handleKeyDown(const KeyPress& key) {
    switch (state) {
    case GameStateMainMenu:
    case GameStateReplays: return;
    case GameStatePlayback:
        if (playback->Press(PlaybackKeyOf(key))) {
            playback.reset();
            state = afterPlayback;
        }
        return;
    case GameStateConnecting:
    case GameStateWaiting:
        if (key.sym == SDLK_ESCAPE) leaveToMenu();
        return;
    case GameStatePlaying: handlePlayingKeyDown(key); return;
    case GameStateDrill: handleDrillKeyDown(key); return;
    }
}

void Session::handlePlayingKeyDown(const KeyPress& key) {
    if (matchOver()) {
        if (key.sym == SDLK_ESCAPE) leaveToMenu();
        return;
    }
    // Insert mode has its own Escape: back to normal mode.
    if (match->Mode() == GameModeNormal) {
        switch (leaving.KeyDown(key, match->Keys().Pending())) {
        case LeaveKeys::Verdict::Leave: leaveToMenu(); return;
        case LeaveKeys::Verdict::Taken: return;
        case LeaveKeys::Verdict::Pass: break;
        }
    }
    match->handleKeyDown(key);
}

void Session::handleDrillKeyDown(const KeyPress& key) {
    if (drill->Finished()) {
        if (key.sym == SDLK_ESCAPE) leaveToMenu();
        return;
    }
    switch (leaving.KeyDown(key, drill->Keys().Pending())) {
    case LeaveKeys::Verdict::Leave: leaveToMenu(); return;
    case LeaveKeys::Verdict::Taken: return;
    case LeaveKeys::Verdict::Pass: drill->handleKeyDown(key); return;
    }
}

void Session::handleTextInput(const std::string_view text) {
    if (state == GameStatePlaying && !matchOver()) {
        if (match->Mode() == GameModeNormal && leaving.Text(text, match->Keys().Pending())) return;
        match->handleTextInput(text);
    } else if (state == GameStateDrill && !drill->Finished()) {
        if (leaving.Text(text, drill->Keys().Pending())) return;
        drill->handleTextInput(text);
    }
}

// Over for this client: its end screen shows, or the server is gone.
bool Session::matchOver() const {
    return match->ShowEndScreen() || connectionLost;
}

void Session::handleKeyUp(const KeyPress& key) {
    if (state == GameStatePlaying) match->handleKeyUp(key);
    if (state == GameStateDrill) drill->handleKeyUp(key);
}

void Session::TakeReceived(Inbox& inbox) {
    inbox.Take(client, received);
    for (const ReceivedCommand& command : received) {
        if (command.Ended) {
            handleLinkEnd();
        } else {
            handleUserEvent(command.Code, command.Record ? &*command.Record : nullptr);
        }
    }
}

// A match already decided keeps its end screen; so does a link already lost.
void Session::handleLinkEnd() {
    const bool waiting = state == GameStateConnecting || state == GameStateWaiting;
    const bool playing = state == GameStatePlaying && !match->ShowEndScreen();
    if (connectionLost || !(waiting || playing)) return;
    logging::Print(ConnectionLostLine);
    connectionLost = true;
}

void Session::handleUserEvent(const protocol::NetworkMessage code, const protocol::Record* record) {
    // The match is over for this client: nothing changes the end screen.
    if (state == GameStatePlaying && match->ShowEndScreen()) return;
    if (code == protocol::MsgGameStart) {
        if (const auto* start = record != nullptr ? std::get_if<protocol::MessageGameStart>(record) : nullptr) {
            logging::Print(StartGameLine);
            startMatch(*start);
        }
        return;
    }
    if (!match) {
        if (code == protocol::MsgGameEnd) logging::Print(GameEndLine);
        return;
    }
    // The opponent's steps count only while the match is played; everything
    // else acts on a match left for the menu as well.
    if (rules::IsStep(code) && state != GameStatePlaying) return;
    if (state == GameStatePlaying) recording->Received(code, record);
    match->handleUserEvent(code, record);
}

// A new match starts afresh: new players, no kills, no end screen, no target,
// count or typed text.
void Session::startMatch(const protocol::MessageGameStart& start) {
    dropMatch();
    recording = std::make_shared<MatchRecording>(start);
    match = std::make_unique<Match>(start, CodeMap(), CodePar(), words, random, RecordedLink(client, recording),
                                    showTheCode);
    match->OnMatchEnd = [this](const MatchReport& report) {
        KeepTrips(*recording, *match);
        // The history's worker encodes what it is handed while this thread
        // goes on recording what still arrives: it gets a copy of its own.
        if (OnMatchEnd) OnMatchEnd(report, std::make_shared<const MatchRecording>(*recording));
    };
    state = GameStatePlaying;
    ++matchesStarted;
    leaving.Reset();
}

const std::shared_ptr<const TheCode>& Session::CodeMap() {
    if (!theCode) theCode = LoadTheCode();
    return theCode;
}

Par& Session::CodePar() {
    if (!par) par = std::make_unique<Par>(*CodeMap());
    return *par;
}

void Session::Update(const float deltaTime) {
    if (state == GameStatePlaying) {
        recording->Advance(deltaTime);
        match->Update(deltaTime);
    }
    if (state == GameStateDrill) drill->Update(deltaTime);
    if (state == GameStatePlayback) playback->Update(deltaTime);
    if (state == GameStatePlaying || state == GameStateDrill) leaving.Update(deltaTime);
}

}  // namespace client
