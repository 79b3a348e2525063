#pragma once
// Errors are values: a failed operation returns one beside its result.

#include <string>

#include <fmt/format.h>

namespace protocol {

struct Error {
    std::string Text;
};

}  // namespace protocol

// "%v" of an error is its text.
template <>
struct fmt::formatter<protocol::Error> : fmt::formatter<std::string_view> {
    auto format(const protocol::Error& error, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.Text, ctx);
    }
};
