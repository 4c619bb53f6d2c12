#pragma once
// What every connection of one listener shares (server sources only).

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "core/base/log.hpp"
#include "core/net/router.hpp"

namespace core::net::detail {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using PlainStream = boost::beast::tcp_stream;

struct ServeContext {
  std::string label;
  std::string log_prefix;
  core::log::Logger log;
  std::chrono::milliseconds handshake_timeout;
  std::shared_ptr<boost::asio::ssl::context> tls;  // null: plain HTTP
  std::shared_ptr<const Router> router;
};

}  // namespace core::net::detail
