// Writes the fuzzers' seed corpus: the wire vectors of the record encoding,
// its failure cases, mixed streams and requests to the metrics endpoint,
// each as a file of its own.
//
//   make_corpus DIR   writes DIR/receive/*, DIR/roundtrip/*, DIR/http_reply/* and DIR/replay_file/*

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/replay/replay_file.hpp"
#include "fuzz/replay_page.hpp"
#include "protocol/encoding.hpp"
#include "tests/support/wire_bytes.hpp"

namespace {

using protocol::Bytes;

using namespace wire_bytes;

// Mode byte of the receive fuzzer: bit 0 client, bits 1-2 the OnCommand
// policy, bits 3-7 the split; bit 7 also turns the sides into the watch
// port's (server) and the viewer's (client).
constexpr std::uint8_t Server = 0;
// Only bit 0 is set, so a policy or a split can be joined on with |: Client | (3 << 3) is 1 + 24 =
// 25, a client with split 3.
constexpr std::uint8_t Client = 1;
constexpr std::uint8_t Waiting = 2;
// Bit 7 is also the top bit of the split, so the two watch modes carry a split of 0x80 >> 3 = 16
// and cannot have a small one.
constexpr std::uint8_t WatchPort = 0x80;
constexpr std::uint8_t Viewer = 0x81;

// `count` empty record types with fresh ids from `firstId`, back to back.
Bytes ManyEmptyTypes(const std::int64_t firstId, const int count) {
    Bytes all;
    // Ids must not repeat for the types to be fresh: 100 and 40 give 100 to 139. A count of zero
    // gives no bytes.
    for (int i = 0; i < count; ++i) all = Cat({all, Definition(firstId + i, "", {})});
    return all;
}

// Replaces a file of the same name, so a second run refreshes the corpus. The directory must exist
// already, as opening a file does not make one. Binary mode keeps newline bytes as they are on
// every platform.
void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(const int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Made before the first Write. Missing parents are made too, and a directory that is already
    // there is no error.
    std::filesystem::create_directories(root / "receive");
    std::filesystem::create_directories(root / "roundtrip");
    std::filesystem::create_directories(root / "http_reply");
    std::filesystem::create_directories(root / "replay_file");

    // The definition goes before the first value only; the second 61 is followed by its value
    // alone. The lengths are written by hand: 2C counts the 44 bytes of the definition, 05 the
    // five of each value.
    const Bytes damage = Cat({Hex("61 2C FF 81 03 01 01 13 "), Text("MessagePlayerDamage"), Hex("01 FF 82 00 01 01 01 06 "),
                              Text("Amount"), Hex("01 04 00 00 00 05 FF 82 01 1E 00 61 05 FF 82 01 1E 00 ")});
    // Kept without the command byte before it, so that a case can send it twice
    // (duplicate-definition) or put a broken value behind it (cut-record).
    const Bytes teleportDefinition = Message(DefinitionBody(66, "MessagePlayerTeleport", TeleportFields));
    // Three teleports on one definition, with values of 12, 8 and 3 bytes as their length bytes
    // 0C, 08 and 03 say.
    const Bytes teleports = Cat({Hex("74 "), teleportDefinition, Hex("0C FF 84 01 FE 58 40 01 FD 80 93 40 00 "),
                                 Hex("74 08 FF 84 02 FD 80 93 40 00 74 03 FF 84 00 ")});
    // A changed texture path changes two lengths as well: the 10 before it counts its 16
    // characters, and 3B the 59 bytes of the whole value.
    const Bytes gameStart = Cat({Hex("31 "),
                                 Message(DefinitionBody(65, "MessageGameStart",
                                                        {{"MyClientId", 2}, {"MyTexture", 6}, {"MyPosX", 4}, {"MyPosY", 4},
                                                         {"EnemyClientId", 2}, {"EnemyTexture", 6}, {"EnemyPosX", 4}, {"EnemyPosY", 4}})),
                                 Hex("3B FF 82 01 02 01 10 "), Text("data/player1.png"), Hex("01 FD 80 93 40 01 FE 40 40 02 10 "),
                                 Text("data/player2.png"), Hex("01 FE 40 40 01 FD 80 93 40 00 ")});
    // A valid opening for cases whose fault comes later: out-of-range and infinity fail on a
    // value, not on a type the reader has yet to learn.
    const Bytes defined = Cat({Hex("74 "), teleportDefinition, Hex("03 FF 84 00 ")});

    // File name and content, the mode byte first. The same damage stream runs as server, as client
    // with a split and under the waiting policy. Most failure cases break one thing: cut-record
    // announces 0C, twelve bytes, and brings six.
    const std::vector<std::pair<std::string, Bytes>> receive = {
        {"damage-server", Cat({{Server}, damage})},
        {"damage-client-split", Cat({{Client | (3 << 3)}, damage})},
        {"damage-waiting", Cat({{Waiting}, damage})},
        {"teleports-server", Cat({{Server}, teleports, Hex("72 6C 75 64 6B 33 ")})},
        {"gamestart-client", Cat({{Client}, gameStart, Hex("32 ")})},
        {"gamestart-server", Cat({{Server}, gameStart})},
        {"duplicate-definition", Cat({{Client}, defined, Hex("74 "), teleportDefinition, Hex("03 FF 84 00 ")})},
        {"definition-below-64", Cat({{Server}, Hex("74 "), Message(DefinitionBody(5, "T", TeleportFields)), Hex("03 FF 84 00 ")})},
        {"extra-data", Cat({{Server}, Hex("74 "), Message(Cat({DefinitionBody(66, "T", TeleportFields), Hex("00 ")})), Hex("03 FF 84 00 ")})},
        {"invalid-length", Cat({{Server}, Hex("74 FC 40 00 00 00 72 74 F7 72 ")})},
        {"unknown-type", Cat({{Client}, Hex("74 03 FF 8C 00 72 ")})},
        {"out-of-range", Cat({{Server}, defined, Hex("74 0D FF 84 01 F8 00 00 00 00 00 00 E4 7F 00 ")})},
        {"infinity", Cat({{Server}, defined, Hex("74 07 FF 84 01 FE F0 7F 00 ")})},
        {"wrong-kind", Cat({{Server}, Hex("74 "), Message(DefinitionBody(66, "T", {{"X", 2}, {"Y", 4}})), Hex("03 FF 84 00 ")})},
        {"no-match", Cat({{Server}, Hex("74 "), Message(DefinitionBody(66, "T", {{"A", 4}, {"B", 6}})), Hex("03 FF 84 00 ")})},
        {"extra-fields", Cat({{Client}, Hex("73 "), Message(DefinitionBody(70, "R", {{"Z", 6}, {"Y", 4}, {"N", 3}, {"X", 4}, {"x", 1}})),
                              Message(Cat({Signed(70), Hex("01 02 68 69 01 FE 40 40 01 05 01 FE 58 40 01 01 00 ")}))})},
        {"empty-body", Cat({{Server}, Hex("61 00 61 01 01 ")})},
        {"cut-record", Cat({{Server}, Hex("74 "), teleportDefinition, Hex("0C FF 84 01 FE 58 40")})},
        {"many-definitions", Cat({{Server}, Hex("74 "), ManyEmptyTypes(100, 40), Hex("72 ")})},
        {"empty-fields", Cat({{Server}, Hex("74 "), EmptyFieldsDefinition(70, 3000), Hex("72 ")})},
    };
    // Names must differ, or the later case overwrites the earlier.
    for (const auto& [name, bytes] : receive) Write(root / "receive" / name, bytes);

    // A long stream of every kind of message, written by the encoder.
    protocol::RecordEncoder encoder;
    Bytes mixed{Client | (6 << 3)};
    for (int i = 0; i < 40; ++i) {
        // Eleven commands in turn, so 40 passes make three full rounds and seven more: each of the
        // four with a record comes four times. The numbers grow with i, so damage is 11, 22, 33
        // and 44.
        mixed.push_back("1astrlud23k"[i % 11]);
        switch (mixed.back()) {
        case '1': (void)encoder.Encode(protocol::MessageGameStart{i, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248}, mixed); break;
        case 'a': (void)encoder.Encode(protocol::MessagePlayerDamage{10 + i}, mixed); break;
        case 's': (void)encoder.Encode(protocol::MessagePlayerRespawn{32, 1248}, mixed); break;
        case 't': (void)encoder.Encode(protocol::MessagePlayerTeleport{static_cast<float>(i * 64), 1216}, mixed); break;
        default: break;
        }
    }
    Write(root / "receive" / "mixed-client", mixed);

    // What a viewer sends the watch port, and what the watch port sends a
    // viewer: a list, a match from its start records through its commands to
    // its end, and a refusal.
    protocol::RecordEncoder pickEncoder;
    Bytes picks{WatchPort, protocol::MsgPick};
    (void)pickEncoder.Encode(protocol::MessagePick{3}, picks);
    picks.push_back(protocol::MsgPick);
    (void)pickEncoder.Encode(protocol::MessagePick{0}, picks);
    picks.push_back('r');
    Write(root / "receive" / "watch-picks", picks);

    protocol::RecordEncoder watchEncoder;
    Bytes watch{Viewer};
    // The records are {1, 30, 1, 8} and {2, 60, 2, 7}; the watch start below repeats the second
    // one's numbers, as the match being watched.
    for (const std::int64_t id : {1, 2}) {
        watch.push_back(protocol::MsgListedMatch);
        (void)watchEncoder.Encode(protocol::MessageListedMatch{id, 30 * id, id, 9 - id}, watch);
    }
    watch.push_back(protocol::MsgListEnd);
    watch.push_back(protocol::MsgWatchStart);
    // EncodeValue below is static and writes a value without its type, so the three types it is
    // used for must be defined in this stream first.
    watchEncoder.Define<protocol::MessagePlayerDamage>(watch);
    watchEncoder.Define<protocol::MessagePlayerRespawn>(watch);
    watchEncoder.Define<protocol::MessagePlayerTeleport>(watch);
    (void)watchEncoder.Encode(protocol::MessageWatchStart{2, 60, 2, 7, 0}, watch);
    for (const std::int64_t player : {1, 2}) {
        watch.push_back(protocol::MsgGameStart);
        (void)watchEncoder.Encode(protocol::MessageGameStart{player, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248},
                                  watch);
    }
    for (int i = 0; i < 12; ++i) {
        // The sender's byte goes before the command's, and the switch reads the last byte, so this
        // order matters. Six commands against two senders means each command keeps its sender:
        // 'a', 't' and 'k' come from the first, 's', 'r' and '3' from the second.
        watch.push_back(i % 2 == 0 ? protocol::MsgFromFirst : protocol::MsgFromSecond);
        watch.push_back("astrk3"[i % 6]);
        switch (watch.back()) {
        case 'a': protocol::RecordEncoder::EncodeValue(protocol::MessagePlayerDamage{12}, watch); break;
        case 's': protocol::RecordEncoder::EncodeValue(protocol::MessagePlayerRespawn{32, 1248}, watch); break;
        case 't': protocol::RecordEncoder::EncodeValue(protocol::MessagePlayerTeleport{64.0f * i, 1216}, watch); break;
        default: break;
        }
    }
    watch.push_back(protocol::MsgMatchEnd);
    (void)watchEncoder.Encode(protocol::MessageMatchEnd{2, 1, 0}, watch);
    // A list end with no listed match before it: an empty list after the match.
    watch.push_back(protocol::MsgListEnd);
    watch.push_back(protocol::MsgWatchRefused);
    (void)watchEncoder.Encode(protocol::MessageWatchRefused{"too many viewers"}, watch);
    Write(root / "receive" / "watch-stream", watch);

    // A fixed seed makes the same files on every run. One generator serves all sizes, so a size
    // put in front of others changes their bytes too.
    std::mt19937 random(1);
    for (const std::size_t size : {8, 24, 64, 200}) {
        Bytes bytes(size);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
        Write(root / "roundtrip" / ("random-" + std::to_string(size)), bytes);
    }

    // Requests to the metrics endpoint: a scraper's, and a few it refuses.
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"scrape", "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9464\r\nUser-Agent: Prometheus/2.42.0\r\n"
                   "Accept: text/plain;version=0.0.4;q=0.5,*/*;q=0.1\r\n\r\n"},
        {"head-bare-lines", "HEAD /metrics?x=1 HTTP/1.0\n\n"},
        {"post", "POST /metrics HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"},
        {"other-path", "GET /../etc HTTP/1.1\r\n\r\n"},
        {"half", "GET /metrics HTTP/1.1\r\nHost:"},
    };
    for (const auto& [name, text] : requests) {
        // No mode byte here: the fuzzer takes its whole input as the request received.
        Write(root / "http_reply" / name, Bytes(text.begin(), text.end()));
    }

    // Replay files: one with nothing but its start, and one of every command
    // and a trip.
    const protocol::MessageGameStart start{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248};
    Write(root / "replay_file" / "start-only", client::WriteReplay(client::MatchRecording(start), fuzzing::ReplayPage));
    client::MatchRecording played(start);
    std::uint32_t at = 0;
    for (const protocol::NetworkMessage code : {'r', 'd', 'l', 'u', 't', 'a', 'k', 's', '3', '2'}) {
        // Made anew on each pass, so a command without a record never carries the one before it.
        std::optional<protocol::Record> record;
        if (code == 't') record = protocol::MessagePlayerTeleport{1184, 96};
        if (code == 'a') record = protocol::MessagePlayerDamage{14};
        if (code == 's') record = protocol::MessagePlayerRespawn{1248, 32};
        // Raised before use, so the ten commands fall at 650, 1300 and on to 6500. Dividing by 650
        // gives the pass number, whose parity alternates the second field: 1, 0, 1 and so on.
        at += 650;
        played.Append({at, static_cast<std::uint8_t>(at / 650 % 2), code, record});
    }
    played.AddTrip({700, 2600, {1248, 32}, {1184, 96}, "jh", 2, "jh", 2});
    // Set after the loop, when `at` is the last command's time: 6500 + 1000 = 7500, past every
    // command.
    played.SetEndMs(at + 1000);
    Write(root / "replay_file" / "every-command", client::WriteReplay(played, fuzzing::ReplayPage));
    return 0;
}
