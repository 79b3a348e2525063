#include "client/link/server_link.hpp"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>

#include "protocol/client.hpp"
#include "protocol/io_threads.hpp"

namespace client {
namespace {

std::string HostName(const std::string& host) {
    if (host.empty()) return "localhost";
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

LinkPtr Dial(const std::string& host, LinkHandlers handlers) {
    // One event-loop thread serves every link of the process; it starts at
    // the first dial and ends with the process.
    static protocol::IoThreads& linkThread = *[] {
        static protocol::IoThreads thread(1);
        thread.Start();
        return &thread;
    }();
    asio::io_context& context = linkThread.First();

    asio::error_code error;
    asio::ip::tcp::resolver resolver(context);
    const auto endpoints = resolver.resolve(HostName(host), std::to_string(protocol::Port), error);
    if (error) return nullptr;
    protocol::Socket socket(context);
    asio::connect(socket, endpoints, error);
    if (error) return nullptr;

    auto connection = protocol::Client::NewClient(std::move(socket), protocol::ClientRole);
    auto link = std::make_shared<const Link>(
        [connection](const protocol::NetworkMessage msg, const protocol::Record* data) {
            if (data == nullptr) {
                connection->Send(msg);
            } else {
                std::visit([&](const auto& record) { connection->SendData(msg, record); }, *data);
            }
        },
        [connection] { connection->Close(); });
    const std::uint64_t serial = link->Serial();
    connection->SetHandlers(
        [serial, onEnd = std::move(handlers.OnEnd)](protocol::Client&) {
            if (onEnd) onEnd(serial);
        },
        [serial, onCommand = std::move(handlers.OnCommand)](protocol::Client&, const protocol::NetworkMessage code,
                                                            const protocol::Record* record) {
            if (onCommand) onCommand(serial, code, record);
        });
    connection->Read();
    return link;
}

}  // namespace client
