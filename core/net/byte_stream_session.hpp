#pragma once
// Hands an HTTP/1.1 connection over to a streamed answer (server sources only).

#include <string>

#include "core/net/http.hpp"
#include "core/net/serve_context.hpp"

namespace core::net::detail {

// Gives the connection to `reply.stream`, then writes `reply`'s status and
// headers (`minor_version` 1 or 0) and whatever the route sends. The
// stream must have no time limit of its own: a streamed body may rest for
// as long as its route has nothing to send.
template <class Stream>
void start_byte_stream(Stream stream, Response reply, unsigned minor_version, ConnectionSlot slot);

}  // namespace core::net::detail
