#pragma once
// HTTP/2 on a decrypted stream that opened with the connection preface: an
// nghttp2 server session, one request per stream (server sources only).

#include <boost/beast/core/flat_buffer.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/net/serve_context.hpp"

struct nghttp2_session;

namespace core::net::detail {

class Http2Session : public std::enable_shared_from_this<Http2Session> {
 public:
  Http2Session(TlsStream stream, boost::beast::flat_buffer buffer, std::shared_ptr<const ServeContext> ctx,
               std::string peer);
  ~Http2Session();
  void run();

  // For the nghttp2 callbacks.
  struct Stream {
    Request request;
    bool dispatched = false;
    bool head = false;
    std::string reply_body;
    std::size_t sent = 0;
  };
  Stream* find(std::int32_t id);
  void begin_stream(std::int32_t id);
  void end_stream(std::int32_t id) { streams_.erase(id); }
  void dispatch(std::int32_t id);

 private:
  void read();
  bool feed();
  void flush();
  void end();
  void respond(std::int32_t id, Response response);

  TlsStream stream_;
  boost::beast::flat_buffer in_;
  std::shared_ptr<const ServeContext> ctx_;
  std::string peer_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, Stream> streams_;
  std::string out_;
  bool writing_ = false;
  bool ended_ = false;
};

}  // namespace core::net::detail
