/*
 * Builds the empty record that a command code announces and turns floats and command bytes into
 * log text. The functions keep no state, and the record formatter prints float fields through
 * FormatFloat.
 */
#include "protocol/messages.hpp"

#include <charconv>
#include <cmath>

namespace protocol {

Record NewRecordFor(NetworkMessage code) {
    switch (code) {
    case MsgGameStart: return MessageGameStart{};
    case MsgDamage: return MessagePlayerDamage{};
    case MsgRespawn: return MessagePlayerRespawn{};
    case MsgPick: return MessagePick{};
    case MsgListedMatch: return MessageListedMatch{};
    case MsgWatchStart: return MessageWatchStart{};
    case MsgMatchEnd: return MessageMatchEnd{};
    case MsgWatchRefused: return MessageWatchRefused{};
    // MsgTeleport lands here, but so does any code without a record, so callers check
    // CarriesRecord first.
    default: return MessagePlayerTeleport{};
    }
}

std::string FormatFloat(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

    // The scientific form carries the shortest round-trip digits and the
    // decimal exponent; the fixed form is used for exponents -4 to 5.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string_view scientific(text, static_cast<std::size_t>(result.ptr - text));
    const char* const e = scientific.data() + scientific.find('e');
    int exponent = 0;
    // from_chars rejects a leading '+', so it is skipped while '-' is kept. 1234.5 gives
    // "1.2345e+03", exponent 3, and prints as "1234.5"; a million stays "1e+06".
    std::from_chars(e + (e[1] == '+' ? 2 : 1), scientific.data() + scientific.size(), exponent);
    if (exponent < -4 || exponent >= 6) return std::string(scientific);

    result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

std::string CommandText(NetworkMessage code) {
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    // Two-byte UTF-8: 0xE9 becomes 0xC3 0xA9.
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

}  // namespace protocol
