#pragma once
// One accepted connection: the TLS handshake under its time limit, then the
// choice of protocol from the first decrypted bytes (server sources only).

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "core/net/serve_context.hpp"

namespace core::net::detail {

void serve_connection(boost::asio::ip::tcp::socket socket, ConnectionSlot slot);

// "address:port" of the socket's peer, or "unknown".
std::string peer_of(const boost::asio::ip::tcp::socket& socket);

}  // namespace core::net::detail
