#pragma once
// What a record looks like after it has been encoded and decoded: the same,
// except that a float of -0 is not sent and arrives as +0. NaN arrives as
// NaN; floats are otherwise compared by their bits.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "protocol/messages.hpp"

namespace fuzzing {

inline bool SameAfterTravel(const float sent, const float received) {
    if (std::isnan(sent)) return std::isnan(received);
    const float expected = sent == 0 ? 0.0f : sent;
    return std::memcmp(&expected, &received, sizeof expected) == 0;
}

template <class Value>
bool SameAfterTravel(const Value& sent, const Value& received) {
    return sent == received;
}

inline bool SameAfterTravel(const protocol::Record& sent, const protocol::Record& received) {
    if (sent.index() != received.index()) return false;
    bool same = true;
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            const T& r = std::get<T>(received);
            protocol::ForEachField<T>([&](const auto& field) { same = same && SameAfterTravel(s.*(field.Member), r.*(field.Member)); });
        },
        sent);
    return same;
}

// A record's values exactly: floats as their bits, strings as they are.
inline std::string Describe(const protocol::Record& record) {
    std::string text = "{";
    std::visit(
        [&](const auto& r) {
            protocol::ForEachField<std::decay_t<decltype(r)>>([&](const auto& field) {
                const auto& value = r.*(field.Member);
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, float>) {
                    std::uint32_t bits = 0;
                    std::memcpy(&bits, &value, sizeof bits);
                    text += fmt::format(" f{:08x}", bits);
                } else if constexpr (std::is_same_v<Value, std::string>) {
                    text += fmt::format(" s{}:{}", value.size(), value);
                } else {
                    text += fmt::format(" {}", value);
                }
            });
        },
        record);
    return text + " }";
}

}  // namespace fuzzing
