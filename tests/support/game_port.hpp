#pragma once
// Whether something listens on the game's port, read from the kernel's
// tables rather than by dialling, so that a server's lobby stays empty.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <string>

namespace testing_support {

// A socket listens on `port`, IPv4 or IPv6 (state 0A in the kernel's tables,
// where the port is in hex).
inline bool PortListening(const std::uint16_t port) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ":%04X", static_cast<unsigned>(port));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);  // the heading
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local.ends_with(suffix) && state == "0A") return true;
        }
    }
    return false;
}

inline bool GamePortListening() { return PortListening(46337); }

}  // namespace testing_support
