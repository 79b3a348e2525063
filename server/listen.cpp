/*
 * Takes the acceptor through open, options, bind and listen, in that order.
 */
#include "server/listen.hpp"

#include <asio/ip/v6_only.hpp>

namespace server {

asio::error_code ListenOn(asio::ip::tcp::acceptor& listener, const std::optional<asio::ip::address>& host,
                          const std::uint16_t port) {
    asio::error_code error;
    asio::ip::address address = host.value_or(asio::ip::address_v6::any());
    // With no host this tries IPv6 first. Its error is not returned yet, because the branch below
    // may replace it with the result of an IPv4 open.
    listener.open(address.is_v6() ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), error);
    if (!host) {
        // Every step's failure is reported as it happens: a socket that
        // stayed IPv6-only would miss every IPv4 player.
        if (!error) {
            listener.set_option(asio::ip::v6_only(false), error);
            if (error) return error;
        } else {
            address = asio::ip::address_v4::any();
            listener.open(asio::ip::tcp::v4(), error);
        }
    }
    if (error) return error;
    // Set before bind, where it takes effect: a restarted server can then bind the port while old
    // connections linger in TIME_WAIT.
    listener.set_option(asio::socket_base::reuse_address(true), error);
    if (error) return error;
    listener.bind({address, port}, error);
    if (error) return error;
    listener.listen(asio::socket_base::max_listen_connections, error);
    return error;
}

}  // namespace server
