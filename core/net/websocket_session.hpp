#pragma once
// Hands an HTTP/1.1 connection over to a WebSocket route (server sources only).

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "core/net/http.hpp"
#include "core/net/serve_context.hpp"

namespace core::net::detail {

// Completes the handshake for `request` with the headers of `reply`, then
// gives the session to `reply.upgrade`. The stream must have no time limit
// of its own: the session keeps the listener's WebSocket limits.
template <class Stream>
void start_websocket(Stream stream, boost::beast::flat_buffer buffer,
                     boost::beast::http::request<boost::beast::http::string_body> request, Response reply,
                     ConnectionSlot slot);

}  // namespace core::net::detail
