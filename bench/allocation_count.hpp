#pragma once
// Every heap allocation of a benchmark program is counted, so a benchmark can
// report how many fell inside its loop. Link allocation_count.cpp, which
// replaces the global operator new, into the program.

#include <cstddef>

namespace bench {

// Allocations made so far by the whole program.
std::size_t Allocations();

}  // namespace bench
