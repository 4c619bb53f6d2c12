#include "core/net/http1_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/net/byte_stream_session.hpp"
#include "core/net/request_reading.hpp"
#include "core/net/websocket_session.hpp"

namespace core::net::detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

namespace {

Request header_request(const http::request<http::string_body>& raw, const std::string& peer) {
  Request req;
  req.method = std::string(raw.method_string());
  std::string_view target = raw.target();
  auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  for (const auto& field : raw) req.headers.add(std::string(field.name_string()), std::string(field.value()));
  req.peer = peer;
  return req;
}

// Reads the body on the session's thread; the session may be gone by then.
template <class Stream>
class PendingHttp1Body final : public PendingBody {
 public:
  explicit PendingHttp1Body(std::weak_ptr<Http1Session<Stream>> session) : session_(std::move(session)) {}
  void read(std::size_t limit, std::function<void(std::string, bool)> done) override {
    if (auto session = session_.lock()) session->read_body(limit, std::move(done));
  }

 private:
  std::weak_ptr<Http1Session<Stream>> session_;
};

}  // namespace

template <class Stream>
Http1Session<Stream>::Http1Session(Stream stream, beast::flat_buffer buffer, ConnectionSlot slot, std::string peer)
    : stream_(std::move(stream)), buffer_(std::move(buffer)), slot_(std::move(slot)), peer_(std::move(peer)) {}

template <class Stream>
void Http1Session<Stream>::run() { read_header(); }

template <class Stream>
void Http1Session<Stream>::read_header() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // The route that takes the body sets its limit (read_body): here any
  // declared length passes, and nothing of the body is read yet.
  parser_->body_limit(boost::none);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

template <class Stream>
void Http1Session<Stream>::on_header(beast::error_code ec) {
  too_large_ = false;
  if (ec == http::error::end_of_stream) return shut_down();
  if (ec == beast::error::timeout) ctx().timed_out(first_ ? Notice::request_header : Notice::idle, peer_);
  if (ec) return;  // a broken, stalled or malformed connection just ends
  first_ = false;
  const auto& head = parser_->get();
  keep_alive_ = head.keep_alive();
  body_ = parser_->is_done() ? Body::none : Body::unread;
  Request req = header_request(head, peer_);
  if (body_ == Body::unread)
    req.pending_body = std::make_shared<PendingHttp1Body<Stream>>(this->weak_from_this());
  // An answer given on the connection's own thread (the route's, or the
  // store's commit made there) is written there and then; one from another
  // thread goes over to it.
  Responder respond([self = this->shared_from_this()](Response r) {
    asio::dispatch(self->stream_.get_executor(), [self, r = std::move(r)]() mutable { self->write(std::move(r)); });
  });
  ctx().router->handle(std::move(req), std::move(respond));
}

template <class Stream>
void Http1Session<Stream>::read_body(std::size_t limit, std::function<void(std::string, bool)> done) {
  asio::dispatch(stream_.get_executor(), [self = this->shared_from_this(), limit, done = std::move(done)]() mutable {
    if (self->body_ != Body::unread) return;
    // A declared length past the limit is refused before any body byte;
    // the parser counts a chunked body against it as it comes.
    if (auto declared = self->parser_->content_length(); declared && *declared > limit) {
      self->too_large_ = true;
      return done({}, true);
    }
    self->parser_->body_limit(limit);
    self->body_ = Body::read;
    // A client that asks leave to send its body (Expect: 100-continue) gets
    // it now, once the request was let through.
    if (iequals(self->parser_->get()[http::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      beast::get_lowest_layer(self->stream_).expires_after(self->ctx().limits.transfer);
      asio::async_write(self->stream_, asio::buffer(kContinue),
                        [self, done = std::move(done)](beast::error_code ec, std::size_t) mutable {
                          if (!ec) self->read_rest(std::move(done));
                        });
      return;
    }
    self->read_rest(std::move(done));
  });
}

template <class Stream>
void Http1Session<Stream>::read_rest(std::function<void(std::string, bool)> done) {
  beast::get_lowest_layer(stream_).expires_after(ctx().limits.transfer);
  http::async_read(stream_, buffer_, *parser_,
                   [self = this->shared_from_this(), done = std::move(done)](beast::error_code ec, std::size_t) {
                     if (ec == beast::error::timeout) self->ctx().timed_out(Notice::transfer, self->peer_);
                     self->too_large_ = ec == http::error::body_limit;
                     if (ec && !self->too_large_) return;
                     done(std::move(self->parser_->get().body()), self->too_large_);
                   });
}

template <class Stream>
void Http1Session<Stream>::write(Response r) {
  beast::get_lowest_layer(stream_).expires_after(ctx().limits.transfer);
  if (r.status == 101 && r.upgrade) {
    // The WebSocket keeps its own time limits.
    beast::get_lowest_layer(stream_).expires_never();
    start_websocket(std::move(stream_), std::move(buffer_), parser_->release(), std::move(r), std::move(slot_));
    return;
  }
  const auto& head = parser_->get();
  if (r.stream && head.method() == http::verb::get && r.status >= 200 && r.status < 300) {
    // What the client may still send on this connection is never read as a request.
    start_byte_stream(std::move(stream_), std::move(r), head.version() % 10, std::move(slot_));
    return;
  }
  written_ = std::move(r.until_written);
  // A body cut short, or held back by a client waiting for leave to send it
  // (Expect: 100-continue), leaves the connection unable to tell where the
  // next request begins. Any other body left unread is drained after the
  // answer (see on_write).
  if (too_large_ || (body_ == Body::unread && iequals(head[http::field::expect], "100-continue")))
    keep_alive_ = false;
  response_ = std::make_shared<BeastResponse>();
  response_->version(head.version());
  response_->result(static_cast<unsigned>(r.status));
  for (const auto& f : r.headers) response_->insert(f.name, f.value);
  response_->keep_alive(keep_alive_);
  if (head.method() == http::verb::head) {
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
  written_.reset();
  if (ec == beast::error::timeout) ctx().timed_out(Notice::transfer, peer_);
  if (ec) return;
  if (!keep_alive_ && (body_ == Body::unread || too_large_)) return drain_and_close();
  if (!keep_alive_) return shut_down();
  if (body_ == Body::unread) return skip_body();
  next_request();
}

template <class Stream>
void Http1Session<Stream>::skip_body() {
  body_ = Body::read;
  // A chunked body ends where the parser finds it; only a declared length
  // is skipped, without keeping a byte of it.
  const auto left = parser_->content_length_remaining();
  if (!left) return drain_and_close();
  const std::uint64_t ahead = std::min<std::uint64_t>(*left, buffer_.size());  // read with the header
  buffer_.consume(static_cast<std::size_t>(ahead));
  beast::get_lowest_layer(stream_).expires_after(ctx().limits.transfer);
  skip(*left - ahead);
}

template <class Stream>
void Http1Session<Stream>::skip(std::uint64_t left) {
  if (left == 0) return next_request();
  auto scratch = std::make_shared<std::array<char, 16384>>();
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, scratch->size()));
  stream_.async_read_some(asio::buffer(scratch->data(), n),
                          [self = this->shared_from_this(), scratch, left](beast::error_code ec, std::size_t read) {
                            if (ec == beast::error::timeout) self->ctx().timed_out(Notice::transfer, self->peer_);
                            if (ec) return beast::get_lowest_layer(self->stream_).close();
                            self->skip(left - read);
                          });
}

template <class Stream>
void Http1Session<Stream>::next_request() {
  beast::get_lowest_layer(stream_).expires_after(ctx().limits.idle);
  read_header();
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
  shut_down_sending(stream_, [self = this->shared_from_this()] { beast::get_lowest_layer(self->stream_).close(); });
}

template class Http1Session<TlsStream>;
template class Http1Session<PlainStream>;

}  // namespace core::net::detail
