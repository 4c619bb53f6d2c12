#pragma once
// HTTP/1.1 on a decrypted stream, with keep-alive and the WebSocket upgrade
// (server sources only).

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <optional>
#include <string>

#include "core/net/serve_context.hpp"

namespace core::net::detail {

// `Stream` is TlsStream, or PlainStream for a plain-HTTP listener.
template <class Stream>
class Http1Session : public std::enable_shared_from_this<Http1Session<Stream>> {
 public:
  Http1Session(Stream stream, boost::beast::flat_buffer buffer, std::shared_ptr<const ServeContext> ctx,
               std::string peer);
  void run();

 private:
  using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using BeastResponse = boost::beast::http::response<boost::beast::http::string_body>;

  void read();
  void on_header(boost::beast::error_code ec);
  void on_read(boost::beast::error_code ec);
  void write(Response response);
  void on_write(boost::beast::error_code ec);
  // Reads and drops what the client still sends, then closes: closing with
  // unread data would reset the connection before the client reads our reply.
  void drain_and_close();
  void drain();
  void shut_down();

  Stream stream_;
  boost::beast::flat_buffer buffer_;
  std::shared_ptr<const ServeContext> ctx_;
  std::string peer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  BeastRequest request_;  // the one in progress, kept for a WebSocket handshake
  std::shared_ptr<BeastResponse> response_;
  bool keep_alive_ = false;
  bool too_large_ = false;
};

}  // namespace core::net::detail
