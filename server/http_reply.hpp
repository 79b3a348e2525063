#pragma once
// The metrics endpoint's HTTP, as a pure function: the bytes a client has
// sent so far in, the whole reply out once the request's head is complete.
// No socket, clock or thread inside, so every hostile request can be tried
// on it directly.
//
// Only what a scraper needs is served: GET (or HEAD) of /metrics, one request
// per connection, closed after the reply. A request's body is never read.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// A request head larger than this is refused: a scraper's is a few hundred
// bytes.
inline constexpr std::size_t MaxRequestHead = 8 * 1024;

// The reply to `received`, or nothing while the head is still incomplete and
// within MaxRequestHead. `metricsText` is called only for a request of
// /metrics.
std::optional<std::string> ReplyTo(std::string_view received, const std::function<std::string()>& metricsText);

}  // namespace server
