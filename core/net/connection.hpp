#pragma once
// One accepted connection: the TLS handshake under its time limit, then the
// choice of protocol from the first decrypted bytes (server sources only).

#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "core/net/serve_context.hpp"

namespace core::net::detail {

void serve_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<const ServeContext> ctx);

}  // namespace core::net::detail
