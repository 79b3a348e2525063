#include "server/http_reply.hpp"

#include <fmt/format.h>

namespace server {
namespace {

// The version of the text exposition format that the metrics are written in.
constexpr std::string_view MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string Reply(const std::string_view status, const std::string_view contentType, const std::string_view body,
                  const bool withBody = true) {
    return fmt::format("HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", status,
                       contentType, body.size(), withBody ? body : std::string_view());
}

std::string Refusal(const std::string_view status) {
    return Reply(status, "text/plain; charset=utf-8", fmt::format("{}\n", status));
}

// A token character of a method, as HTTP defines it, kept to letters: every
// real method is upper-case letters.
bool IsMethod(const std::string_view method) {
    if (method.empty() || method.size() > 16) return false;
    for (const char c : method) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

bool IsVersion(const std::string_view version) {
    return version == "HTTP/1.0" || version == "HTTP/1.1";
}

}  // namespace

std::optional<std::string> ReplyTo(const std::string_view received, const std::function<std::string()>& metricsText) {
    // The head ends at the first empty line; a bare line feed is taken for
    // the end of a line too, as lenient servers do.
    std::size_t headEnd = received.find("\r\n\r\n");
    if (const std::size_t bare = received.find("\n\n"); bare < headEnd) headEnd = bare;
    if (headEnd == std::string_view::npos) {
        if (received.size() >= MaxRequestHead) return Refusal("431 Request Header Fields Too Large");
        return std::nullopt;
    }
    if (headEnd >= MaxRequestHead) return Refusal("431 Request Header Fields Too Large");

    // The request line: METHOD SP TARGET SP VERSION.
    std::string_view line = received.substr(0, received.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return Refusal("400 Bad Request");
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    if (!IsMethod(method) || target.empty() || target.find(' ') != std::string_view::npos || !IsVersion(version)) {
        return Refusal("400 Bad Request");
    }
    if (target.substr(0, target.find('?')) != "/metrics") return Refusal("404 Not Found");
    if (method != "GET" && method != "HEAD") return Refusal("405 Method Not Allowed");
    return Reply("200 OK", MetricsContentType, metricsText(), method == "GET");
}

}  // namespace server
