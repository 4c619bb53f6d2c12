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

std::string endpoint_text(const asio::ip::tcp::endpoint& ep) {
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, std::shared_ptr<const ServeContext> ctx)
      : ctx_(std::move(ctx)), stream_(beast::tcp_stream(std::move(socket)), *ctx_->tls) {
    beast::error_code ec;
    auto ep = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    peer_ = ec ? std::string("unknown") : endpoint_text(ep);
  }

  void run() {
    beast::get_lowest_layer(stream_).expires_after(ctx_->handshake_timeout);
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) { self->on_handshake(ec); });
  }

 private:
  void on_handshake(beast::error_code ec) {
    if (ec) {
      ctx_->log.debug("{}{} TLS handshake from {}: {}", ctx_->log_prefix, ctx_->label, peer_, ec.message());
      beast::get_lowest_layer(stream_).close();
      return;
    }
    beast::get_lowest_layer(stream_).expires_never();
    read_opening();
  }

  // Reads until the bytes either are the HTTP/2 preface or cannot become it.
  void read_opening() {
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return;  // the client left before its first request
      self->buffer_.commit(n);
      self->detect();
    });
  }

  void detect() {
    std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    std::string_view common = kHttp2Preface.substr(0, std::min(seen.size(), kHttp2Preface.size()));
    if (!seen.starts_with(common)) {
      std::make_shared<Http1Session<TlsStream>>(std::move(stream_), std::move(buffer_), ctx_, peer_)->run();
    } else if (seen.size() >= kHttp2Preface.size()) {
      std::make_shared<Http2Session>(std::move(stream_), std::move(buffer_), ctx_, peer_)->run();
    } else {
      read_opening();
    }
  }

  std::shared_ptr<const ServeContext> ctx_;
  TlsStream stream_;
  beast::flat_buffer buffer_;
  std::string peer_;
};

}  // namespace

void serve_connection(asio::ip::tcp::socket socket, std::shared_ptr<const ServeContext> ctx) {
  if (!ctx->tls) {
    // Plain HTTP speaks HTTP/1.1 only: no preface to look for.
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    std::string peer = ec ? std::string("unknown") : endpoint_text(ep);
    std::make_shared<Http1Session<PlainStream>>(PlainStream(std::move(socket)), beast::flat_buffer(), std::move(ctx),
                                                std::move(peer))
        ->run();
    return;
  }
  std::make_shared<Connection>(std::move(socket), std::move(ctx))->run();
}

}  // namespace core::net::detail
