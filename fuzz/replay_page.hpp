#pragma once
// The code page the replay fuzzer and its seeds name: a page of its own, so
// the seeds do not change with data/map.txt.

#include <cstdint>
#include <string_view>

#include "client/core/replay/replay_file.hpp"

namespace fuzzing {

inline const std::uint64_t ReplayPage = client::PageHash("int main ( void ) {\n");

}  // namespace fuzzing
