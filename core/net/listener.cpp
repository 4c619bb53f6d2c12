#include "core/net/listener.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "core/net/connection.hpp"
#include "core/net/runtime_impl.hpp"

namespace core::net {

namespace asio = boost::asio;
using asio::ip::tcp;

struct Listener::Impl : std::enable_shared_from_this<Listener::Impl> {
  Impl(asio::io_context& io, std::shared_ptr<const detail::ServeContext> c) : io(io), acceptor(asio::make_strand(io)), ctx(std::move(c)) {}

  void accept() {
    acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](boost::system::error_code ec,
                                                                             tcp::socket socket) {
      if (!self->acceptor.is_open()) return;  // stopped
      if (ec) {
        self->ctx->log.warn("{}{} accept: {}", self->ctx->log_prefix, self->ctx->label, ec.message());
      } else {
        detail::serve_connection(std::move(socket), self->ctx);
      }
      self->accept();
    });
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  std::shared_ptr<const detail::ServeContext> ctx;
};

Result<Listener> Listener::start(Runtime& runtime, ListenerOptions options, std::shared_ptr<SSL_CTX> tls,
                                 std::shared_ptr<const Router> router) {
  std::shared_ptr<asio::ssl::context> tls_ctx;
  if (tls) {
    // Asio's context frees its handle on destruction, so it gets a reference of its own.
    SSL_CTX_up_ref(tls.get());
    tls_ctx = std::make_shared<asio::ssl::context>(tls.get());
  }
  auto ctx = std::make_shared<detail::ServeContext>(detail::ServeContext{
      options.label, options.log_prefix, core::log::Logger(options.log_target), options.handshake_timeout,
      std::move(tls_ctx), std::move(router)});

  const std::string address = options.address + ":" + std::to_string(options.port);
  auto impl = std::make_shared<Impl>(runtime.impl().io, ctx);
  boost::system::error_code ec;
  auto ip = asio::ip::make_address_v4(options.address, ec);
  tcp::endpoint endpoint(ip, options.port);
  if (!ec) impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    ctx->log.error("{}{} bind {}: {}", options.log_prefix, options.label, address, ec.message());
    return fail(options.label + " bind " + address, Error(ec.message()));
  }
  const std::uint16_t port = impl->acceptor.local_endpoint().port();
  ctx->log.info("{}{} listening on {}://{}:{}", options.log_prefix, options.label, tls ? "https" : "http",
                options.address, port);
  // Accepting starts on the pool, like every later step of the listener.
  asio::post(impl->acceptor.get_executor(), [impl] { impl->accept(); });
  return Listener(impl, port);
}

void Listener::stop() {
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
  });
}

}  // namespace core::net
