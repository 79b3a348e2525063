// Reads a replay file from the fuzz input, as `client -replay FILE` reads a
// file from anyone: it is refused with a reason or read whole, never read
// past its end or into unbounded memory; and what is read writes back to
// bytes that read back to the same recording.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/core/replay/replay_file.hpp"
#include "fuzz/replay_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, const std::size_t size) {
    const client::ReplayRead read = client::ReadReplay(std::span(data, size), fuzzing::ReplayPage);
    if (read.Recording.has_value() == read.Error.has_value()) std::abort();
    if (!read.Recording) return 0;
    const protocol::Bytes written = client::WriteReplay(*read.Recording, fuzzing::ReplayPage);
    const client::ReplayRead again = client::ReadReplay(written, fuzzing::ReplayPage);
    if (!again.Recording) std::abort();
    // Floats may be NaN, so the bytes are compared, not the recordings.
    if (client::WriteReplay(*again.Recording, fuzzing::ReplayPage) != written) std::abort();
    return 0;
}
