// The WebSocket session over TLS; the plain half is websocket_session_plain.cpp.
#include <boost/beast/websocket/ssl.hpp>

#include "core/net/websocket_session_impl.hpp"

namespace core::net::detail {

template void start_websocket(TlsStream, beast::flat_buffer, http::request<http::string_body>, Response,
                              ConnectionSlot);

}  // namespace core::net::detail
