#pragma once
// Dialling the server. The connection is the shared peer connection in its
// client role, run by one event-loop thread of the client process: it logs
// every received command and record and hands each message on.

#include <cstdint>
#include <functional>
#include <string>

#include "client/link/link.hpp"

namespace client {

// Dials `host` (a name, an address, an IPv6 address in brackets, or empty
// for the local machine) at port 46337 and blocks until the dial succeeds or
// fails. On success the link is reading; on failure there is none.
LinkPtr Dial(const std::string& host, LinkHandlers handlers);

}  // namespace client
