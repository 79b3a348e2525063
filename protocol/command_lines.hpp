#pragma once
// The log line of every command byte under one format, made once. A server
// logs two lines for each command it relays; formatted afresh each time,
// they were a noticeable share of its CPU under load.

#include <array>
#include <string>
#include <string_view>

#include "protocol/messages.hpp"

namespace protocol {

class CommandLines {
public:
    // `format` has one "{}", which becomes the command's text.
    explicit CommandLines(std::string_view format);

    // The lines for `format`, made on first use and kept for the process;
    // for callers whose format is known only at run time.
    static const CommandLines& For(std::string_view format);

    std::string_view operator[](NetworkMessage code) const { return lines[code]; }

private:
    std::array<std::string, 256> lines;
};

}  // namespace protocol
