#pragma once
// The command codes and the four payload records that both programs speak,
// and how each prints in a log line.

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

// Any one payload record. The alternatives' order is fixed: it indexes
// per-type state in the encoder and the decoder.
using Record = std::variant<MessageGameStart, MessagePlayerDamage, MessagePlayerRespawn, MessagePlayerTeleport>;
inline constexpr std::size_t RecordTypeCount = std::variant_size_v<Record>;

// Which end of a connection reads a stream: the codes that carry a record
// differ between them.
enum class Side { Server, Client };

// True when a record follows this command byte on a stream read by `receiver`.
constexpr bool CarriesRecord(Side receiver, NetworkMessage code) {
    switch (code) {
    case MsgDamage:
    case MsgRespawn:
    case MsgTeleport: return true;
    case MsgGameStart: return receiver == Side::Client;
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
