#include "core/net/http1_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <array>
#include <type_traits>

#include "core/net/request_reading.hpp"
#include "core/net/websocket_session.hpp"

namespace core::net::detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

namespace {

constexpr auto kCloseGrace = std::chrono::seconds(2);

// Takes the body over; the rest of `raw` stays for a WebSocket handshake.
Request to_request(http::request<http::string_body>& raw, bool too_large, const std::string& peer) {
  Request req;
  req.method = std::string(raw.method_string());
  std::string_view target = raw.target();
  auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  for (const auto& field : raw) req.headers.add(std::string(field.name_string()), std::string(field.value()));
  req.body = std::move(raw.body());
  req.body_too_large = too_large;
  req.peer = peer;
  return req;
}

}  // namespace

template <class Stream>
Http1Session<Stream>::Http1Session(Stream stream, beast::flat_buffer buffer, std::shared_ptr<const ServeContext> ctx,
                           std::string peer)
    : stream_(std::move(stream)), buffer_(std::move(buffer)), ctx_(std::move(ctx)), peer_(std::move(peer)) {}

template <class Stream>
void Http1Session<Stream>::run() { read(); }

template <class Stream>
void Http1Session<Stream>::read() {
  parser_.emplace();
  parser_->body_limit(kBodyLimit);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

template <class Stream>
void Http1Session<Stream>::on_header(beast::error_code ec) {
  if (ec) return on_read(ec);
  auto read_body = [self = this->shared_from_this()] {
    http::async_read(self->stream_, self->buffer_, *self->parser_,
                     [self](beast::error_code ec, std::size_t) { self->on_read(ec); });
  };
  // A client that asks leave to send its body (Expect: 100-continue) gets it
  // at once instead of waiting out its own timer.
  if (!parser_->is_done() && iequals(parser_->get()[http::field::expect], "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(stream_, asio::buffer(kContinue), [self = this->shared_from_this(), read_body](beast::error_code ec, std::size_t) {
      if (!ec) read_body();
    });
    return;
  }
  read_body();
}

template <class Stream>
void Http1Session<Stream>::on_read(beast::error_code ec) {
  too_large_ = ec == http::error::body_limit;
  if (ec == http::error::end_of_stream) return shut_down();
  if (ec && !too_large_) return;  // a broken or malformed connection just ends
  request_ = parser_->release();
  // A body cut short leaves the rest of it unread on the wire, so this
  // connection cannot carry another request.
  keep_alive_ = request_.keep_alive() && !too_large_;
  Responder respond([self = this->shared_from_this()](Response r) {
    asio::post(self->stream_.get_executor(), [self, r = std::move(r)]() mutable { self->write(std::move(r)); });
  });
  ctx_->router->handle(to_request(request_, too_large_, peer_), std::move(respond));
}

template <class Stream>
void Http1Session<Stream>::write(Response r) {
  if (r.status == 101 && r.upgrade) {
    start_websocket(std::move(stream_), std::move(buffer_), std::move(request_), std::move(r));
    return;
  }
  const bool head = request_.method() == http::verb::head;
  response_ = std::make_shared<BeastResponse>();
  response_->version(request_.version());
  response_->result(static_cast<unsigned>(r.status));
  for (const auto& f : r.headers) response_->insert(f.name, f.value);
  response_->keep_alive(keep_alive_);
  if (head) {
    // The length the GET would have had, and no body.
    response_->set(http::field::content_length, std::to_string(r.body.size()));
  } else {
    response_->body() = std::move(r.body);
    response_->prepare_payload();
  }
  http::async_write(stream_, *response_,
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

template <class Stream>
void Http1Session<Stream>::on_write(beast::error_code ec) {
  response_.reset();
  if (ec) return;
  if (too_large_) return drain_and_close();
  if (!keep_alive_) return shut_down();
  read();
}

template <class Stream>
void Http1Session<Stream>::drain_and_close() {
  beast::get_lowest_layer(stream_).expires_after(kCloseGrace);
  drain();
}

template <class Stream>
void Http1Session<Stream>::drain() {
  auto scratch = std::make_shared<std::array<char, 16384>>();
  stream_.async_read_some(asio::buffer(*scratch),
                          [self = this->shared_from_this(), scratch](beast::error_code ec, std::size_t) {
                            if (ec) return beast::get_lowest_layer(self->stream_).close();
                            self->drain();
                          });
}

template <class Stream>
void Http1Session<Stream>::shut_down() {
  beast::get_lowest_layer(stream_).expires_after(kCloseGrace);
  if constexpr (std::is_same_v<Stream, PlainStream>) {
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.close();
  } else {
    stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
      beast::get_lowest_layer(self->stream_).close();
    });
  }
}

template class Http1Session<TlsStream>;
template class Http1Session<PlainStream>;

}  // namespace core::net::detail
