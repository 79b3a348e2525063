#include "client/core/par.hpp"

// The search itself is still to be written.
