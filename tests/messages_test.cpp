/*
 * Pins down the tables and log text that the readers, writers and logs of the protocol share:
 * which command byte brings a record on which side's stream, which record type a code gets, how
 * fields are named and numbered, and how values print. The checks of CarriesRecord walk all 256
 * byte values, so a code that gains a record by accident fails like one that loses it. The tests
 * share no state, and expected names and texts are literals, so a changed spelling shows up here.
 */
#include "protocol/messages.hpp"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace protocol;

TEST(Messages, OnlyFourCodesCarryARecordAndGameStartOnlyToClients) {
    // The counter is an int because a byte-wide one would wrap from 255 to 0 and never end the
    // loop; it also prints as a number on failure.
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<NetworkMessage>(code);
        const bool relayed = byte == 'a' || byte == 's' || byte == 't';
        EXPECT_EQ(CarriesRecord(Side::Server, byte), relayed) << code;
        EXPECT_EQ(CarriesRecord(Side::Client, byte), relayed || byte == '1') << code;
    }
}

TEST(Messages, WatchCodesCarryRecordsOnlyOnTheWatchStreams) {
    const std::string viewerRecords = "1astMWEX";
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<NetworkMessage>(code);
        const bool relayed = byte == 'a' || byte == 's' || byte == 't';
        // The watch port's reader refuses every code but the pick before a
        // record could follow, so the relayed codes keep their answer there.
        EXPECT_EQ(CarriesRecord(Side::Watch, byte), relayed || byte == 'P') << code;
        // 'P' is missing from the string: the pick has a record towards the watch port but none
        // towards a viewer.
        EXPECT_EQ(CarriesRecord(Side::Viewer, byte), viewerRecords.find(static_cast<char>(byte)) != std::string::npos && code != 0)
            << code;
    }
    // No code of the watch streams means anything on a player's stream.
    for (const NetworkMessage code : {MsgListedMatch, MsgListEnd, MsgWatchStart, MsgFromFirst, MsgFromSecond, MsgMatchEnd,
                                      MsgWatchRefused, MsgPick}) {
        // Compares all 88 pairs. A new code is covered only once it is added to one of the two
        // lists.
        for (const NetworkMessage player : {MsgGameStart, MsgOpponentLeft, MsgGameEnd, MsgDamage, MsgMoveDown, MsgKilled,
                                            MsgMoveLeft, MsgMoveRight, MsgRespawn, MsgTeleport, MsgMoveUp}) {
            EXPECT_NE(code, player);
        }
    }
}

TEST(Messages, EachRecordCodeMakesAFreshZeroedRecordOfItsType) {
    // std::get throws when the variant holds another type, so each line checks the chosen type as
    // well as its zero values.
    EXPECT_EQ(std::get<MessagePick>(NewRecordFor(MsgPick)), MessagePick{});
    EXPECT_EQ(std::get<MessageListedMatch>(NewRecordFor(MsgListedMatch)), MessageListedMatch{});
    EXPECT_EQ(std::get<MessageWatchStart>(NewRecordFor(MsgWatchStart)), MessageWatchStart{});
    EXPECT_EQ(std::get<MessageMatchEnd>(NewRecordFor(MsgMatchEnd)), MessageMatchEnd{});
    EXPECT_EQ(std::get<MessageWatchRefused>(NewRecordFor(MsgWatchRefused)), MessageWatchRefused{});
    EXPECT_EQ(std::get<MessageGameStart>(NewRecordFor(MsgGameStart)), MessageGameStart{});
    EXPECT_EQ(std::get<MessagePlayerDamage>(NewRecordFor(MsgDamage)), MessagePlayerDamage{});
    EXPECT_EQ(std::get<MessagePlayerRespawn>(NewRecordFor(MsgRespawn)), MessagePlayerRespawn{});
    EXPECT_EQ(std::get<MessagePlayerTeleport>(NewRecordFor(MsgTeleport)), MessagePlayerTeleport{});
}

TEST(Messages, FieldTablesSpellTheWireNamesAndKinds) {
    std::vector<std::string> fields;
    ForEachField<MessageGameStart>([&](const auto& field) {
        using Value = std::decay_t<decltype(MessageGameStart{}.*(field.Member))>;
        // The cast fixes the kinds' numbers, and collecting into a vector fixes the order of the
        // fields too.
        fields.push_back(fmt::format("{} {}", field.Name, static_cast<int>(KindOf<Value>())));
    });
    EXPECT_EQ(fields, (std::vector<std::string>{"MyClientId 2", "MyTexture 6", "MyPosX 4", "MyPosY 4", "EnemyClientId 2",
                                                "EnemyTexture 6", "EnemyPosX 4", "EnemyPosY 4"}));
    EXPECT_EQ(RecordInfo<MessagePlayerDamage>::Name, "MessagePlayerDamage");
    EXPECT_EQ(std::get<0>(RecordInfo<MessagePlayerDamage>::Fields).Name, "Amount");
    EXPECT_EQ(RecordInfo<MessagePlayerRespawn>::Name, "MessagePlayerRespawn");
    EXPECT_EQ(RecordInfo<MessagePlayerTeleport>::Name, "MessagePlayerTeleport");
    EXPECT_EQ(FieldCount<MessagePlayerTeleport>, 2u);
    EXPECT_EQ(RecordIndex<MessagePlayerTeleport>(), 3u);
}

TEST(Messages, FloatsPrintInTheirShortestForm) {
    // The exponent form starts at 1e6 and below 0.0001. Digits must be the shortest for a float:
    // widened to double, 0.1f would print as 0.10000000149011612.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1248.0f, "1248"},
        {32.5f, "32.5"},
        {0.1f, "0.1"},
        {-64.0f, "-64"},
        {123456.0f, "123456"},
        {1e6f, "1e+06"},
        {1234567.0f, "1.234567e+06"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {FLT_MAX, "3.4028235e+38"},
        {std::numeric_limits<float>::infinity(), "+Inf"},
        {-std::numeric_limits<float>::infinity(), "-Inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& [value, want] : cases) EXPECT_EQ(FormatFloat(value), want);
}

TEST(Messages, CommandBytePrintsAsTheCharacterOfItsCodePoint) {
    EXPECT_EQ(CommandText('t'), "t");
    // Built by length, since a "\0" literal would convert to an empty string.
    EXPECT_EQ(CommandText(0), std::string(1, '\0'));
    EXPECT_EQ(CommandText(0x7F), "\x7F");
    EXPECT_EQ(CommandText(0x80), "\xC2\x80");
    // From 0x80 up the character takes two UTF-8 bytes: 0xE9 is 11 101001 in bits, giving 0xC0 + 3
    // = 0xC3 and 0x80 + 0x29 = 0xA9.
    EXPECT_EQ(CommandText(0xE9), "\xC3\xA9");
    EXPECT_EQ(CommandText(0xFF), "\xC3\xBF");
}

TEST(Messages, RecordsPrintTheirValuesInBraces) {
    EXPECT_EQ(fmt::format("{}", MessagePlayerTeleport{96, 1248}), "{96 1248}");
    EXPECT_EQ(fmt::format("{}", MessagePlayerDamage{-15}), "{-15}");
    EXPECT_EQ(fmt::format("{}", Ref<MessagePlayerRespawn>{MessagePlayerRespawn{32, 1248.5f}}), "&{32 1248.5}");
    EXPECT_EQ(fmt::format("{}", Record(MessageGameStart{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248})),
              "{1 data/player1.png 1248 32 0 data/player2.png 32 1248}");
    // Strings print without quotes, so an empty texture leaves two spaces in a row.
    EXPECT_EQ(fmt::format("{}", Record(MessageGameStart{})), "{0  0 0 0  0 0}");
}

}  // namespace
