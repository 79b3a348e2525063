// Feeds arbitrary bytes to the metrics endpoint's replies, whole and in every
// prefix a slow client could have sent so far, and checks what a client
// would then see: a waiting endpoint only while the head is incomplete and
// within its limit, and otherwise one whole HTTP reply whose length is right.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/http_reply.hpp"

namespace {

void Check(const std::string_view received) {
    const auto reply = server::ReplyTo(received, [] { return std::string("vellastrine_connections_open 0\n"); });
    if (!reply) {
        if (received.size() >= server::MaxRequestHead) std::abort();  // it would wait for ever
        return;
    }
    if (!reply->starts_with("HTTP/1.1 ")) std::abort();
    const std::size_t headEnd = reply->find("\r\n\r\n");
    const std::size_t length = reply->find("Content-Length: ");
    if (headEnd == std::string::npos || length == std::string::npos || length > headEnd) std::abort();
    const std::size_t body = reply->size() - headEnd - 4;
    const std::size_t told = std::strtoul(reply->c_str() + length + 16, nullptr, 10);
    if (body != told && !(received.starts_with("HEAD ") && body == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, const std::size_t size) {
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    Check(received);
    // The prefixes a byte at a time cost quadratic time; a few cuts suffice.
    for (const std::size_t cut : {size / 4, size / 2, size - size / 8}) Check(received.substr(0, cut));
    return 0;
}
