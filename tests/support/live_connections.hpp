#pragma once
// Whether the connections a test made have all let go of their sockets.

#include "protocol/connection.hpp"
#include "support/eventually.hpp"

namespace testing_support {

// True once every connection of the process has ended its reading and gone.
inline bool AllConnectionsGone() {
    return Eventually([] { return protocol::Connection::Live() == 0; });
}

}  // namespace testing_support
