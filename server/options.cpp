#include "server/options.hpp"

#include <charconv>

#include <asio/ip/address.hpp>

#include "common/command_line.hpp"

namespace server {
namespace {

std::optional<int> IntegerIn(const std::string_view text, const int low, const int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<logging::Level> LevelNamed(const std::string_view name) {
    if (name == "debug") return logging::Level::Debug;
    if (name == "info") return logging::Level::Info;
    if (name == "warn") return logging::Level::Warn;
    return std::nullopt;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const auto port = IntegerIn(text.substr(colon + 1), 1, 65535);
    if (!port) return std::nullopt;
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    if (!host.empty()) {
        asio::error_code error;
        const auto address = asio::ip::make_address(std::string(host), error);
        // An IPv6 address must come in brackets, or its own colons would be
        // taken for the port's.
        if (error || address.is_v6() != bracketed) return std::nullopt;
    } else if (bracketed) {
        return std::nullopt;
    }
    return ListenAddress{std::string(host), static_cast<std::uint16_t>(*port)};
}

// The single-dash style is parsed by the game's own splitter, as in the
// client and the bot.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
    const auto given = common::SplitOptions(arguments, [](std::string_view) { return false; });
    if (!given) return std::nullopt;
    Options options;
    for (const common::CommandLineOption& option : *given) {
        const std::string& value = *option.Value;
        if (option.Name == "metrics") {
            options.Metrics = ParseListenAddress(value);
            if (!options.Metrics) return std::nullopt;
        } else if (option.Name == "drain") {
            const auto seconds = IntegerIn(value, 0, MaxDrainSeconds);
            if (!seconds) return std::nullopt;
            options.Drain = std::chrono::seconds(*seconds);
        } else if (option.Name == "log-level") {
            const auto level = LevelNamed(value);
            if (!level) return std::nullopt;
            options.LogLevel = *level;
        } else if (option.Name == "watch") {
            const auto port = IntegerIn(value, 0, 65535);
            if (!port) return std::nullopt;
            options.WatchPort = static_cast<std::uint16_t>(*port);
        } else if (option.Name == "max-viewers" || option.Name == "max-viewers-per-match") {
            const auto limit = IntegerIn(value, 0, MaxViewersLimit);
            if (!limit) return std::nullopt;
            (option.Name == "max-viewers" ? options.MaxViewers : options.MaxViewersPerMatch) = static_cast<std::size_t>(*limit);
        } else {
            return std::nullopt;  // -h, -help and every unknown option
        }
    }
    return options;
}

}  // namespace server
