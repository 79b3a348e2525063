/*
 * Logs the message first, then exits the process with status 2.
 */
#include "client/view/abort.hpp"

#include <cstdlib>

#include "common/log.hpp"

namespace client {

void Abort(const std::string_view message) {
    logging::Print(message);
    std::exit(2);
}

}  // namespace client
