#include "client/core/session.hpp"

#include "protocol/log.hpp"

namespace client {

Session::Session(std::shared_ptr<const TheCode> code, std::shared_ptr<WordList> words_, const std::uint64_t seed)
    : theCode(std::move(code)), words(std::move(words_)), random(seed) {}

void Session::Connecting() {
    state = GameStateConnecting;
}

void Session::Connected(LinkPtr link) {
    client = std::move(link);
    state = GameStateWaiting;
    connectionLost = false;
    dropMatch();
}

// The match stays as it was left until the next link or start replaces it.
void Session::leaveToMenu() {
    state = GameStateMainMenu;
    connectionLost = false;
    if (client) client->Close();
    client = nullptr;
}

void Session::dropMatch() {
    if (match) showTheCode = match->ShowTheCode();
    match.reset();
}

void Session::handleKeyDown(const KeyPress& key) {
    switch (state) {
    case GameStateMainMenu: return;
    case GameStateConnecting:
    case GameStateWaiting:
        if (key.sym == SDLK_ESCAPE) leaveToMenu();
        return;
    case GameStatePlaying: {
        const bool over = matchOver();
        // Escape in normal mode leaves, unless it cancels a find.
        const bool leaves = match->Mode() == GameModeNormal && !match->Keys().FindPending();
        if (key.sym == SDLK_ESCAPE && (over || leaves)) {
            leaveToMenu();
        } else if (!over) {
            match->handleKeyDown(key);
        }
        return;
    }
    }
}

void Session::handleTextInput(const std::string_view text) {
    if (state == GameStatePlaying && !matchOver()) match->handleTextInput(text);
}

// Over for this client: its end screen shows, or the server is gone.
bool Session::matchOver() const {
    return match->ShowEndScreen() || connectionLost;
}

void Session::handleKeyUp(const KeyPress& key) {
    if (state == GameStatePlaying) match->handleKeyUp(key);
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
    const bool step = code == protocol::MsgMoveLeft || code == protocol::MsgMoveRight || code == protocol::MsgMoveUp ||
                      code == protocol::MsgMoveDown;
    if (step && state != GameStatePlaying) return;
    match->handleUserEvent(code, record);
}

// A new match starts afresh: new players, no kills, no end screen, no target,
// count or typed text.
void Session::startMatch(const protocol::MessageGameStart& start) {
    dropMatch();
    match = std::make_unique<Match>(start, CodeMap(), CodePar(), words, random, client, showTheCode);
    match->OnMatchEnd = [this](const MatchReport& report) {
        if (OnMatchEnd) OnMatchEnd(report);
    };
    state = GameStatePlaying;
    ++matchesStarted;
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
    if (state == GameStatePlaying) match->Update(deltaTime);
}

}  // namespace client
