/*
 * Lifts the soft descriptor limit as far as an unprivileged process may, and otherwise leaves it
 * alone.
 */
#include "common/open_file_limit.hpp"

#include <sys/resource.h>

namespace common {

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace common
