#pragma once
// The client side of a local (Unix-domain) socket: one request sent, one
// complete JSON reply read, as LocalServer answers.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/net/local_server.hpp"

namespace core::net {

struct LocalFailure {
  enum class Kind {
    no_socket,     // nothing to connect to at the path (missing, unreachable, path unusable)
    refused,       // something is there but nobody takes connections
    foreign_peer,  // the server runs as another user
    timed_out,     // the limit passed before the reply was complete (connecting and sending included)
    too_large,     // the reply grew past the size cap
    closed_early,  // the server closed before a complete reply
    send_failed,     // sending failed otherwise
    receive_failed,  // receiving failed otherwise
    failed,          // no socket could be made
  };
  Kind kind;
  std::string message;  // says which of them, with the path
  std::string received;  // what came before the server closed early
  // The system's own text for the call that failed ("Connection refused");
  // empty for the kinds that no system call reports.
  std::string reason = {};
};

// Another descriptor looked at while a reply is awaited: when it has
// something to read before the reply is complete, `ready` runs once, on the
// waiting thread, and the wait goes on for the reply alone. It lets the one
// thread that reads a stream of requests make a request itself and pass the
// reading on only when more arrives meanwhile.
struct LocalWatch {
  int fd = -1;
  std::function<void()> ready;
};

// Connects to `path`, sends `request`, ends its side of writing, and reads
// until the bytes received hold one complete JSON value; that is the reply.
// The time limit covers the whole exchange, from connecting to the reply's
// last byte.
std::expected<std::string, LocalFailure> local_request(const std::string& path, std::string_view request,
                                                       LocalLimits limits = {}, LocalWatch* watch = nullptr);
// Runs `exchange`, whose local requests block, on one of the clients'
// threads, as the HTTP client runs its requests: a server that takes the
// connection and never answers then holds none of the caller's threads.
// Fails only when no thread could be started; `exchange` is then not run.
Status run_exchange(std::function<void()> exchange);

}  // namespace core::net
