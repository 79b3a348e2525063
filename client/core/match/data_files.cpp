/*
 * Reads whole files, checks paths and cuts up text, with failures returned as an Error beside the
 * result. ReadWholeFile opens whatever it is given, so a path named by a peer must pass
 * CheckDataPath first, and the path that check returns is the one to open.
 */
#include "client/core/match/data_files.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace client {

FileContent ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {{}, protocol::Error{"open " + path + ": " + std::error_code(errno, std::system_category()).message()}};
    }
    std::ostringstream content;
    content << file.rdbuf();
    // Asks the file, not the string stream: an empty file sets the fail bit on content only, and
    // comes back as empty bytes without an error.
    if (file.bad()) return {{}, protocol::Error{"read " + path + ": input/output error"}};
    return {std::move(content).str(), std::nullopt};
}

DataPath CheckDataPath(const std::string_view path) {
    namespace fs = std::filesystem;
    const auto refuse = [&](const std::string& why) {
        return DataPath{{}, protocol::Error{"open " + std::string(path) + ": " + why}};
    };
    // System calls end a path at a null byte, so the name checked and the name opened could
    // differ.
    if (path.find('\0') != std::string_view::npos) return refuse("not a file under data/");
    const fs::path named(path);
    if (named.is_absolute()) return refuse("not a file under data/");
    std::error_code error;
    const fs::path dataDir = fs::weakly_canonical(fs::current_path(error) / "data", error);
    if (error) return refuse(error.message());
    const fs::path resolved = fs::weakly_canonical(fs::current_path(error) / named, error);
    if (error) return refuse(error.message());
    // The resolved path, links and ".." followed, must still lie in data/.
    const auto [dataEnd, ignored] = std::mismatch(dataDir.begin(), dataDir.end(), resolved.begin(), resolved.end());
    // The comparison goes by path components, not characters, so a sibling such as "database" does
    // not pass for "data". The directory itself is refused as well.
    if (dataEnd != dataDir.end() || resolved == dataDir) return refuse("not a file under data/");
    if (!fs::is_regular_file(resolved, error)) return refuse("not a regular file");
    return {resolved.string(), std::nullopt};
}

std::vector<std::string> SplitLines(const std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // A trailing line feed yields a last empty piece: "a\nb\n" gives "a", "b" and "", and empty
    // text gives one empty piece.
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        pieces.emplace_back(text.substr(start, end - start));
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string TrimConfig(std::string_view content) {
    // One pass for each character, never repeated: in " \nhost" the space shields the line feed
    // from the first pass, and "\nhost" is left.
    for (const char c : {'\n', '\r', ' '}) {
        while (!content.empty() && content.front() == c) content.remove_prefix(1);
        while (!content.empty() && content.back() == c) content.remove_suffix(1);
    }
    return std::string(content);
}

}  // namespace client
