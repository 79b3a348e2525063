#pragma once
// Reading the client's files. The client opens only regular files under
// data/ in its working directory, whatever path a peer names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/error.hpp"

namespace client {

// The whole content of a file, or the error that reading it met.
struct FileContent {
    std::string Bytes;
    std::optional<protocol::Error> Error;
};
FileContent ReadWholeFile(const std::string& path);

// `path` when it names a regular file inside data/ of the working directory
// (no absolute path, no way out through "..", no link leading elsewhere);
// otherwise the reason it may not be opened.
struct DataPath {
    std::string Path;
    std::optional<protocol::Error> Error;
};
DataPath CheckDataPath(std::string_view path);

// The pieces of `text` between line feeds, untrimmed, empty pieces kept.
std::vector<std::string> SplitLines(std::string_view text);

inline constexpr std::string_view ConfigPath = "config.txt";

// The server host in the content of config.txt: line feeds, then carriage
// returns, then spaces removed from both ends, in that order; nothing else.
std::string TrimConfig(std::string_view content);

}  // namespace client
