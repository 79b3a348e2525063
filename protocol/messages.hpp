#pragma once
// The command codes and the four payload records that both programs speak,
// the codes and records of the watch port's streams, and how each prints in
// a log line.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include <fmt/format.h>

namespace protocol {

// The command byte at the start of every message.
using NetworkMessage = std::uint8_t;

inline constexpr NetworkMessage MsgGameStart = '1';
inline constexpr NetworkMessage MsgOpponentLeft = '2';
inline constexpr NetworkMessage MsgGameEnd = '3';
inline constexpr NetworkMessage MsgDamage = 'a';
inline constexpr NetworkMessage MsgMoveDown = 'd';
inline constexpr NetworkMessage MsgKilled = 'k';
inline constexpr NetworkMessage MsgMoveLeft = 'l';
inline constexpr NetworkMessage MsgMoveRight = 'r';
inline constexpr NetworkMessage MsgRespawn = 's';
inline constexpr NetworkMessage MsgTeleport = 't';
inline constexpr NetworkMessage MsgMoveUp = 'u';

inline constexpr std::uint16_t Port = 46337;

// ---- Watching --------------------------------------------------------------
// A viewer connects to the watch port and speaks a stream of its own, in the
// same framing and encoding; a player's stream never carries these codes.

inline constexpr std::uint16_t WatchPort = 46338;

// Server to viewer.
inline constexpr NetworkMessage MsgListedMatch = 'M';   // one running match of a list
inline constexpr NetworkMessage MsgListEnd = 'L';       // the list just sent is complete
inline constexpr NetworkMessage MsgWatchStart = 'W';    // the picked match follows: both "1" records, then its commands
inline constexpr NetworkMessage MsgFromFirst = 'F';     // the next message is a command of the match's first player
inline constexpr NetworkMessage MsgFromSecond = 'S';    // ... of its second player
inline constexpr NetworkMessage MsgMatchEnd = 'E';      // the watched match is over; a list follows
inline constexpr NetworkMessage MsgWatchRefused = 'X';  // a limit refused the viewer
// Viewer to server: the only code a viewer may send.
inline constexpr NetworkMessage MsgPick = 'P';

struct MessageGameStart {
    std::int64_t MyClientId = 0;
    std::string MyTexture;
    float MyPosX = 0;
    float MyPosY = 0;
    std::int64_t EnemyClientId = 0;
    std::string EnemyTexture;
    float EnemyPosX = 0;
    float EnemyPosY = 0;
    bool operator==(const MessageGameStart&) const = default;
};

struct MessagePlayerDamage {
    std::int64_t Amount = 0;
    bool operator==(const MessagePlayerDamage&) const = default;
};

struct MessagePlayerRespawn {
    float X = 0;
    float Y = 0;
    bool operator==(const MessagePlayerRespawn&) const = default;
};

struct MessagePlayerTeleport {
    float X = 0;
    float Y = 0;
    bool operator==(const MessagePlayerTeleport&) const = default;
};

// A viewer's choice: the match to watch, or 0 to leave the one it watches
// and get the list again.
struct MessagePick {
    std::int64_t MatchId = 0;
    bool operator==(const MessagePick&) const = default;
};

// A running match as a list shows it. Kills count the opponent's deaths
// that each player's own client reported.
struct MessageListedMatch {
    std::int64_t MatchId = 0;
    std::int64_t Seconds = 0;  // since the match started
    std::int64_t FirstKills = 0;
    std::int64_t SecondKills = 0;
    bool operator==(const MessageListedMatch&) const = default;
};

// The picked match as the viewer joins it. `Missed` counts the commands sent
// since the start that will not follow, because the match outgrew its
// catch-up log: 0 means the viewer gets every command from the first.
struct MessageWatchStart {
    std::int64_t MatchId = 0;
    std::int64_t Seconds = 0;
    std::int64_t FirstKills = 0;
    std::int64_t SecondKills = 0;
    std::int64_t Missed = 0;
    bool operator==(const MessageWatchStart&) const = default;
};

// The watched match is over. `Winner` is 1 or 2 for the first or the second
// player; `Left` is the player whose connection ended, or 0 when the game
// was won by its tenth kill.
struct MessageMatchEnd {
    std::int64_t MatchId = 0;
    std::int64_t Winner = 0;
    std::int64_t Left = 0;
    bool operator==(const MessageMatchEnd&) const = default;
};

// Why a viewer or its pick was refused, for the viewer to show.
struct MessageWatchRefused {
    std::string Reason;
    bool operator==(const MessageWatchRefused&) const = default;
};

// Any one payload record. The alternatives' order is fixed: it indexes
// per-type state in the encoder and the decoder. The players' four come
// first, numbered as the program first encodes them; the watch port's
// follow, with ids of their own (encoding.cpp).
using Record = std::variant<MessageGameStart, MessagePlayerDamage, MessagePlayerRespawn, MessagePlayerTeleport,
                            MessagePick, MessageListedMatch, MessageWatchStart, MessageMatchEnd, MessageWatchRefused>;
inline constexpr std::size_t RecordTypeCount = std::variant_size_v<Record>;
inline constexpr std::size_t PlayerRecordTypeCount = 4;

// Which end of a connection reads a stream: the codes that carry a record
// differ between them. `Watch` is the server reading a viewer, `Viewer` a
// viewer reading the server's watch stream.
enum class Side { Server, Client, Watch, Viewer };

// True when a record follows this command byte on a stream read by `receiver`.
// The watch port refuses every code but the pick before any record is read,
// so the relayed codes' answer serves it unchanged.
constexpr bool CarriesRecord(Side receiver, NetworkMessage code) {
    switch (code) {
    case MsgDamage:
    case MsgRespawn:
    case MsgTeleport: return true;
    case MsgGameStart: return receiver == Side::Client || receiver == Side::Viewer;
    case MsgPick: return receiver == Side::Watch;
    case MsgListedMatch:
    case MsgWatchStart:
    case MsgMatchEnd:
    case MsgWatchRefused: return receiver == Side::Viewer;
    default: return false;
    }
}

// A fresh, zeroed record of the type that `code` announces. Only valid for
// codes that carry a record.
Record NewRecordFor(NetworkMessage code);

// ---- Field tables ------------------------------------------------------
// The wire names and kinds of every record's fields, in declaration order.
// The encoding and the log printing both walk these tables.

// Type ids of the field kinds on the wire.
enum class FieldKind : std::uint8_t { Boolean = 1, Signed = 2, Unsigned = 3, Float = 4, Bytes = 5, String = 6 };

template <class Record_, class Value>
struct Field {
    std::string_view Name;
    Value Record_::*Member;
};

template <class Value>
constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<Value, std::int64_t>) return FieldKind::Signed;
    else if constexpr (std::is_same_v<Value, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<Value, std::string>) return FieldKind::String;
    else static_assert(sizeof(Value) == 0, "field kind not used by the protocol");
}

template <class T>
struct RecordInfo;

template <>
struct RecordInfo<MessageGameStart> {
    using T = MessageGameStart;
    static constexpr std::string_view Name = "MessageGameStart";
    static constexpr auto Fields = std::tuple{
        Field<T, std::int64_t>{"MyClientId", &T::MyClientId},   Field<T, std::string>{"MyTexture", &T::MyTexture},
        Field<T, float>{"MyPosX", &T::MyPosX},                  Field<T, float>{"MyPosY", &T::MyPosY},
        Field<T, std::int64_t>{"EnemyClientId", &T::EnemyClientId}, Field<T, std::string>{"EnemyTexture", &T::EnemyTexture},
        Field<T, float>{"EnemyPosX", &T::EnemyPosX},            Field<T, float>{"EnemyPosY", &T::EnemyPosY},
    };
};

template <>
struct RecordInfo<MessagePlayerDamage> {
    using T = MessagePlayerDamage;
    static constexpr std::string_view Name = "MessagePlayerDamage";
    static constexpr auto Fields = std::tuple{Field<T, std::int64_t>{"Amount", &T::Amount}};
};

template <>
struct RecordInfo<MessagePlayerRespawn> {
    using T = MessagePlayerRespawn;
    static constexpr std::string_view Name = "MessagePlayerRespawn";
    static constexpr auto Fields = std::tuple{Field<T, float>{"X", &T::X}, Field<T, float>{"Y", &T::Y}};
};

template <>
struct RecordInfo<MessagePlayerTeleport> {
    using T = MessagePlayerTeleport;
    static constexpr std::string_view Name = "MessagePlayerTeleport";
    static constexpr auto Fields = std::tuple{Field<T, float>{"X", &T::X}, Field<T, float>{"Y", &T::Y}};
};

template <>
struct RecordInfo<MessagePick> {
    using T = MessagePick;
    static constexpr std::string_view Name = "MessagePick";
    static constexpr auto Fields = std::tuple{Field<T, std::int64_t>{"MatchId", &T::MatchId}};
};

template <>
struct RecordInfo<MessageListedMatch> {
    using T = MessageListedMatch;
    static constexpr std::string_view Name = "MessageListedMatch";
    static constexpr auto Fields = std::tuple{
        Field<T, std::int64_t>{"MatchId", &T::MatchId}, Field<T, std::int64_t>{"Seconds", &T::Seconds},
        Field<T, std::int64_t>{"FirstKills", &T::FirstKills}, Field<T, std::int64_t>{"SecondKills", &T::SecondKills}};
};

template <>
struct RecordInfo<MessageWatchStart> {
    using T = MessageWatchStart;
    static constexpr std::string_view Name = "MessageWatchStart";
    static constexpr auto Fields = std::tuple{
        Field<T, std::int64_t>{"MatchId", &T::MatchId},         Field<T, std::int64_t>{"Seconds", &T::Seconds},
        Field<T, std::int64_t>{"FirstKills", &T::FirstKills},   Field<T, std::int64_t>{"SecondKills", &T::SecondKills},
        Field<T, std::int64_t>{"Missed", &T::Missed}};
};

template <>
struct RecordInfo<MessageMatchEnd> {
    using T = MessageMatchEnd;
    static constexpr std::string_view Name = "MessageMatchEnd";
    static constexpr auto Fields = std::tuple{Field<T, std::int64_t>{"MatchId", &T::MatchId},
                                              Field<T, std::int64_t>{"Winner", &T::Winner},
                                              Field<T, std::int64_t>{"Left", &T::Left}};
};

template <>
struct RecordInfo<MessageWatchRefused> {
    using T = MessageWatchRefused;
    static constexpr std::string_view Name = "MessageWatchRefused";
    static constexpr auto Fields = std::tuple{Field<T, std::string>{"Reason", &T::Reason}};
};

template <class T>
inline constexpr std::size_t FieldCount = std::tuple_size_v<decltype(RecordInfo<T>::Fields)>;

// Calls f(field) for every field of T in declaration order.
template <class T, class F>
constexpr void ForEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, RecordInfo<T>::Fields);
}

// Index of T among the alternatives of Record.
template <class T, std::size_t I = 0>
constexpr std::size_t RecordIndex() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Record>, T>) return I;
    else return RecordIndex<T, I + 1>();
}

// ---- Printing ----------------------------------------------------------

// A float in its shortest form that reads back to the same 32-bit value,
// in exponent form when the decimal exponent is below -4 or 6 and above.
std::string FormatFloat(float value);

// A command byte as the one character whose code point is the byte, in UTF-8.
std::string CommandText(NetworkMessage code);

// A record passed by reference prints with a leading '&'.
template <class T>
struct Ref {
    const T& Value;
};

}  // namespace protocol

// A record prints as its field values in braces separated by single spaces.
template <class T>
    requires requires { protocol::RecordInfo<T>::Name; }
struct fmt::formatter<T> {
    constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
    auto format(const T& record, format_context& ctx) const {
        auto out = ctx.out();
        *out++ = '{';
        bool first = true;
        protocol::ForEachField<T>([&](const auto& field) {
            if (!first) *out++ = ' ';
            first = false;
            const auto& value = record.*(field.Member);
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, float>) {
                out = fmt::format_to(out, "{}", protocol::FormatFloat(value));
            } else {
                out = fmt::format_to(out, "{}", value);
            }
        });
        *out++ = '}';
        return out;
    }
};

template <class T>
struct fmt::formatter<protocol::Ref<T>> : fmt::formatter<T> {
    auto format(const protocol::Ref<T>& ref, format_context& ctx) const {
        auto out = ctx.out();
        *out++ = '&';
        ctx.advance_to(out);
        return fmt::formatter<T>::format(ref.Value, ctx);
    }
};

template <>
struct fmt::formatter<protocol::Record> {
    constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
    auto format(const protocol::Record& record, format_context& ctx) const {
        return std::visit([&](const auto& r) { return fmt::format_to(ctx.out(), "{}", r); }, record);
    }
};
