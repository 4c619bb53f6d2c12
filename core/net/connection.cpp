#include "core/net/connection.hpp"

#include <boost/beast/core/flat_buffer.hpp>

#include <string_view>

#include "core/net/http1_session.hpp"
#include "core/net/http2_session.hpp"

namespace core::net::detail {
namespace {

namespace beast = boost::beast;
namespace asio = boost::asio;

constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, ConnectionSlot slot)
      : peer_(peer_of(socket)), slot_(std::move(slot)),
        stream_(beast::tcp_stream(std::move(socket)), *slot_.ctx().tls) {}

  void run() {
    beast::get_lowest_layer(stream_).expires_after(ctx().limits.handshake);
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) { self->on_handshake(ec); });
  }

 private:
  const ServeContext& ctx() const { return slot_.ctx(); }

  void on_handshake(beast::error_code ec) {
    if (ec) {
      ctx().report(Notice::handshake, core::log::Level::debug, "TLS handshake from " + peer_ + ": " + ec.message());
      beast::get_lowest_layer(stream_).close();
      return;
    }
    // The first request's header has its own limit, which the session that
    // takes the connection over goes on counting.
    beast::get_lowest_layer(stream_).expires_after(ctx().limits.request_header);
    read_opening();
  }

  // Reads until the bytes either are the HTTP/2 preface or cannot become it.
  void read_opening() {
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec == beast::error::timeout) self->ctx().timed_out(Notice::request_header, self->peer_);
      if (ec) return;  // the client left (or stalled) before its first request
      self->buffer_.commit(n);
      self->detect();
    });
  }

  void detect() {
    std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    std::string_view common = kHttp2Preface.substr(0, std::min(seen.size(), kHttp2Preface.size()));
    if (!seen.starts_with(common)) {
      std::make_shared<Http1Session<TlsStream>>(std::move(stream_), std::move(buffer_), std::move(slot_), peer_)->run();
    } else if (seen.size() >= kHttp2Preface.size()) {
      std::make_shared<Http2Session>(std::move(stream_), std::move(buffer_), std::move(slot_), peer_)->run();
    } else {
      read_opening();
    }
  }

  std::string peer_;
  ConnectionSlot slot_;
  TlsStream stream_;
  beast::flat_buffer buffer_;
};

}  // namespace

std::string peer_of(const asio::ip::tcp::socket& socket) {
  beast::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  return ec ? std::string("unknown") : ep.address().to_string() + ":" + std::to_string(ep.port());
}

void serve_connection(asio::ip::tcp::socket socket, ConnectionSlot slot) {
  // Replies are written whole: waiting to coalesce them only adds latency.
  beast::error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  if (!slot.ctx().tls) {
    // Plain HTTP speaks HTTP/1.1 only: no preface to look for.
    std::string peer = peer_of(socket);
    PlainStream stream(std::move(socket));
    stream.expires_after(slot.ctx().limits.request_header);
    std::make_shared<Http1Session<PlainStream>>(std::move(stream), beast::flat_buffer(), std::move(slot),
                                                std::move(peer))
        ->run();
    return;
  }
  std::make_shared<Connection>(std::move(socket), std::move(slot))->run();
}

}  // namespace core::net::detail
