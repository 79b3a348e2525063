/*
 * Makes a function that starts one dial per call and returns another that polls its result.
 */
#include "bot/server_dialer.hpp"

#include <memory>
#include <utility>

#include "client/link/server_link.hpp"

namespace bot {

Dialer ServerDialer(std::string host, const std::chrono::milliseconds limit) {
    return [host = std::move(host), limit](client::LinkHandlers handlers) -> DialUnderWay {
        const std::shared_ptr<client::Dialing> dialing = client::StartDial(host, std::move(handlers), limit);
        // Shared ownership keeps the dialing alive while its result can be asked for.
        return [dialing] { return dialing->Result(); };
    };
}

}  // namespace bot
