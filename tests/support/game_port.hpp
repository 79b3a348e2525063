#pragma once
// Whether something listens on the game's port, read from the kernel's
// tables rather than by dialling, so that a server's lobby stays empty.

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// A socket listens on port 46337, IPv4 or IPv6 (state 0A in the kernel's
// tables; 46337 is B501 in hex).
inline bool GamePortListening() {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);  // the heading
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local.ends_with(":B501") && state == "0A") return true;
        }
    }
    return false;
}

}  // namespace testing_support
