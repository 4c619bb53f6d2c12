#pragma once
// HTTP/2 on a decrypted stream that opened with the connection preface: an
// nghttp2 server session, one request per stream (server sources only). A
// request is routed as soon as its header is complete; its body is buffered
// only once a route asks for it, within the connection's cap.

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/net/serve_context.hpp"

struct nghttp2_session;

namespace core::net::detail {

class Http2Session : public std::enable_shared_from_this<Http2Session> {
 public:
  Http2Session(TlsStream stream, boost::beast::flat_buffer buffer, ConnectionSlot slot, std::string peer);
  ~Http2Session();
  void run();
  // For the request's pending body.
  // The route takes the stream's body, up to `limit` bytes.
  void want_body(std::int32_t id, std::size_t limit, std::function<void(std::string, bool)> done);

  // For the nghttp2 callbacks.
  struct Stream {
    Request request;
    std::size_t header_bytes = 0;
    bool complete = false;  // the client ended the stream
    bool too_large = false;  // its body goes past the server's limit
    std::optional<std::uint64_t> declared;  // its content-length
    std::size_t limit = kBodyLimit;  // the route's, once it wants the body
    bool routed = false;
    bool handling = false;  // the whole request is with its handler
    bool answered = false;
    bool head = false;
    std::string body;  // held for a route that has not taken it yet
    std::function<void(std::string, bool)> body_wanted;
    std::string reply_body;
    std::size_t sent = 0;
    std::shared_ptr<const void> until_written;  // the reply's, kept until the stream ends
  };
  Stream* find(std::int32_t id);
  void begin_stream(std::int32_t id);
  void end_stream(std::int32_t id);
  void on_request_frame(std::int32_t id, bool end_stream);
  void on_body_bytes(std::int32_t id, std::string_view data);
  void on_reply_sent(std::int32_t id);
  const ServeContext& ctx() const { return slot_.ctx(); }

 private:
  void read();
  bool feed();
  void flush();
  void end();
  void route(std::int32_t id);
  void hand_body(Stream& s);
  // The body went past its limit: what came is dropped, the rest ignored.
  void refuse_body(Stream& s);
  void respond(std::int32_t id, Response response);
  void progress();
  void watch();

  TlsStream stream_;
  boost::beast::flat_buffer in_;
  ConnectionSlot slot_;
  std::string peer_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, Stream> streams_;
  std::size_t buffered_ = 0;  // body bytes held in `streams_`
  std::string out_;
  bool writing_ = false;
  bool ended_ = false;
  // The connection is closed once it has made no progress (a request handed
  // to its route, a reply queued or written) for the time limit while no
  // handler is at work.
  boost::asio::steady_timer watchdog_;
  std::chrono::steady_clock::time_point last_progress_;
  bool served_one_ = false;
};

}  // namespace core::net::detail
