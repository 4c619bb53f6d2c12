#pragma once
// HTTP/1.1 on a decrypted stream, with keep-alive and the WebSocket upgrade
// (server sources only). Each request is routed on its header; its body is
// read only when a route asks for it.

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/net/serve_context.hpp"

namespace core::net::detail {

// `Stream` is TlsStream, or PlainStream for a plain-HTTP listener. The
// creator sets the time limit of the first request's header.
template <class Stream>
class Http1Session : public std::enable_shared_from_this<Http1Session<Stream>> {
 public:
  Http1Session(Stream stream, boost::beast::flat_buffer buffer, ConnectionSlot slot, std::string peer);
  void run();
  // For the request's pending body.
  void read_body(std::size_t limit, std::function<void(std::string, bool)> done);

 private:
  using BeastResponse = boost::beast::http::response<boost::beast::http::string_body>;
  enum class Body { none, unread, read };

  const ServeContext& ctx() const { return slot_.ctx(); }
  void read_header();
  void on_header(boost::beast::error_code ec);
  void read_rest(std::function<void(std::string, bool)> done);
  void write(Response response);
  void on_write(boost::beast::error_code ec);
  // After an answer that left the body unread (a 404, a guard's 401): reads
  // and drops it (within the body limit, as the header declared it), so the
  // connection carries the next request instead of costing the client a new
  // one.
  void skip_body();
  void skip(std::uint64_t left);
  void next_request();
  // Reads and drops what the client still sends, then closes: closing with
  // unread data would reset the connection before the client reads our reply.
  void drain_and_close();
  void drain();
  void shut_down();

  Stream stream_;
  boost::beast::flat_buffer buffer_;
  ConnectionSlot slot_;
  std::string peer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<BeastResponse> response_;
  std::shared_ptr<const void> written_;  // the reply's until_written
  bool first_ = true;       // the connection's first request
  Body body_ = Body::none;  // of the request in progress
  bool too_large_ = false;
  bool keep_alive_ = false;
};

}  // namespace core::net::detail
