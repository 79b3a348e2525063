/*
 * Turns the command line into Options, or into nothing and a fault text. ParseOptions has the
 * words split against the table of known options, then checks each value and stores it over the
 * default. The first bad value ends the parse, so a caller never gets half-filled options.
 * ParseListenAddress serves the metrics option and checks the address without opening a socket.
 */
#include "server/options.hpp"

#include <asio/ip/address.hpp>

#include "common/command_line.hpp"

namespace server {
namespace {

using common::IntegerIn;
using common::OptionTakes;

// Each option here takes a value, which is why ParseOptions dereferences option.Value unchecked. A
// new row also needs its own branch there, or it falls into the last one and sets
// MaxViewersPerMatch.
constexpr common::KnownOption Known[] = {
    {"metrics", OptionTakes::Value},
    {"drain", OptionTakes::Value},
    {"log-level", OptionTakes::Value},
    {"watch", OptionTakes::Value},
    {"max-viewers", OptionTakes::Value},
    {"max-viewers-per-match", OptionTakes::Value},
};

std::optional<logging::Level> LevelNamed(const std::string_view name) {
    if (name == "debug") return logging::Level::Debug;
    if (name == "info") return logging::Level::Info;
    if (name == "warn") return logging::Level::Warn;
    return std::nullopt;
}

}  // namespace

// "[::1]:9100" splits at its last colon into "[::1]" and 9100, and the host is kept as "::1".
// ":9100" gives an empty host, which stands for every address.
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
        // "[]:9100" is refused: empty brackets do not mean every address.
        return std::nullopt;
    }
    return ListenAddress{std::string(host), static_cast<std::uint16_t>(*port)};
}

// The single-dash style is parsed by the game's own splitter, as in the
// client and the bot.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem) {
    std::string fault;
    // Reads `fault` by reference when called, so the text must be set first.
    const auto refuse = [&fault, problem] {
        if (problem != nullptr) *problem = fault;
        return std::nullopt;
    };
    const common::SplitCommandLine given = common::SplitOptions(arguments, Known);
    if (given.Refused) {
        fault = given.Fault;
        return refuse();
    }
    Options options;
    // If an option is listed twice, the later value overwrites the earlier one.
    for (const common::CommandLineOption& option : given.Options) {
        const std::string& value = *option.Value;
        if (option.Name == "metrics") {
            options.Metrics = ParseListenAddress(value);
            if (!options.Metrics) {
                fault = common::ValueFault(option, "ADDR:PORT with an IP address, [IPv6] or none, and a port from 1 to 65535");
                return refuse();
            }
        } else if (option.Name == "drain") {
            const auto seconds = common::IntegerOption(option, 0, MaxDrainSeconds, fault);
            if (!seconds) return refuse();
            options.Drain = std::chrono::seconds(*seconds);
        } else if (option.Name == "log-level") {
            const auto level = LevelNamed(value);
            if (!level) {
                fault = common::ValueFault(option, "debug, info or warn");
                return refuse();
            }
            options.LogLevel = *level;
        } else if (option.Name == "watch") {
            const auto port = common::IntegerOption(option, 0, 65535, fault);
            if (!port) return refuse();
            // The range check above makes this cast lossless.
            options.WatchPort = static_cast<std::uint16_t>(*port);
        } else {
            // Both viewer limits share this branch and its range; the name picks the field to set.
            const auto limit = common::IntegerOption(option, 0, MaxViewersLimit, fault);
            if (!limit) return refuse();
            (option.Name == "max-viewers" ? options.MaxViewers : options.MaxViewersPerMatch) = static_cast<std::size_t>(*limit);
        }
    }
    return options;
}

}  // namespace server
