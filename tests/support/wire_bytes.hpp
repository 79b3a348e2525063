#pragma once
// Wire bytes written by hand, independent of the encoder, for tests and the
// fuzz corpus: the primitive encodings, definition and value messages.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/encoding.hpp"

namespace wire_bytes {

using protocol::Bytes;

inline Bytes Hex(const std::string_view text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        ++i;
    }
    return bytes;
}

inline Bytes Text(const std::string_view text) { return Bytes(text.begin(), text.end()); }

// The bytes in hex, as Hex reads them, for a failure message.
inline std::string Dump(const Bytes& bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) text += {Digits[b >> 4], Digits[b & 15], ' '};
    return text;
}

inline Bytes Cat(const std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Unsigned(const std::uint64_t value) {
    if (value < 0x80) return {static_cast<std::uint8_t>(value)};
    Bytes bytes;
    for (std::uint64_t v = value; v != 0; v >>= 8) bytes.insert(bytes.begin(), static_cast<std::uint8_t>(v));
    bytes.insert(bytes.begin(), static_cast<std::uint8_t>(256 - bytes.size()));
    return bytes;
}

inline Bytes Signed(const std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    return Unsigned(value < 0 ? (~u << 1) | 1 : u << 1);
}

inline Bytes Double(const double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Unsigned(__builtin_bswap64(bits));
}

inline Bytes String(const std::string_view text) { return Cat({Unsigned(text.size()), Text(text)}); }

inline Bytes Message(const Bytes& body) { return Cat({Unsigned(body.size()), body}); }

struct DescribedField {
    std::string Name;
    std::int64_t Kind;
};

inline Bytes DefinitionBody(const std::int64_t id, const std::string_view name, const std::vector<DescribedField>& fields) {
    Bytes body = Cat({Signed(-id), Hex("03 01 01"), String(name), Hex("01"), Signed(id), Hex("00")});
    if (!fields.empty()) body = Cat({body, Hex("01"), Unsigned(fields.size())});
    for (const DescribedField& field : fields) body = Cat({body, Hex("01"), String(field.Name), Hex("01"), Signed(field.Kind), Hex("00")});
    return Cat({body, Hex("00 00")});
}

inline Bytes Definition(const std::int64_t id, const std::string_view name, const std::vector<DescribedField>& fields) {
    return Message(DefinitionBody(id, name, fields));
}

// A definition whose field list holds `count` empty field descriptions, one
// byte each on the wire.
inline Bytes EmptyFieldsDefinition(const std::int64_t id, const std::size_t count) {
    return Message(Cat({Signed(-id), Hex("03 01 01"), String("Hollow"), Hex("01"), Signed(id), Hex("00 01"), Unsigned(count),
                        Bytes(count, 0x00), Hex("00 00")}));
}

inline const std::vector<DescribedField> TeleportFields = {{"X", 4}, {"Y", 4}};
inline const std::vector<DescribedField> GameStartFields = {{"MyClientId", 2}, {"MyTexture", 6},     {"MyPosX", 4},    {"MyPosY", 4},
                                                {"EnemyClientId", 2}, {"EnemyTexture", 6}, {"EnemyPosX", 4}, {"EnemyPosY", 4}};

// A value message: the id, then (delta, value) pairs, then the closing 0.
inline Bytes Value(const std::int64_t id, const std::vector<std::pair<std::uint64_t, Bytes>>& fields) {
    Bytes body = Signed(id);
    for (const auto& [delta, value] : fields) body = Cat({body, Unsigned(delta), value});
    return Message(Cat({body, Hex("00")}));
}

// A start record as a server writes it, under type `id`, its definition
// first: the first player's, with the picture paths given.
inline Bytes GameStartRecord(const std::int64_t id, const std::string_view myTexture = "data/player1.png",
                             const std::string_view enemyTexture = "data/player2.png") {
    return Cat({Definition(id, "MessageGameStart", GameStartFields),
                Value(id, {{1, Signed(1)}, {1, String(myTexture)}, {1, Double(1248)}, {1, Double(32)},
                           {2, String(enemyTexture)}, {1, Double(32)}, {1, Double(1248)}})});
}

}  // namespace wire_bytes
