// The WebSocket session over plain TCP; the TLS half is websocket_session_tls.cpp.
#include "core/net/websocket_session_impl.hpp"

namespace core::net::detail {

template void start_websocket(PlainStream, beast::flat_buffer, http::request<http::string_body>, Response,
                              ConnectionSlot);

}  // namespace core::net::detail
