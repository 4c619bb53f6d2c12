/*
 * Opens a listening socket and hands what it accepts to the connection code. One shared
 * ServeContext holds the limits, log, TLS context and router; the accept loop's callbacks keep it
 * alive and pass it to each admitted connection. Failures during setup go back to the caller as
 * well as to the log, while later ones are only reported through the context's notices.
 */
#include "core/net/listener.hpp"

#include <boost/asio/ip/tcp.hpp>

#include "core/net/accept_loop.hpp"
#include "core/net/connection.hpp"
#include "core/net/runtime_impl.hpp"

namespace core::net {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace detail {

// Notices are indexed by the value of their kind, so a kind that is reported must be numbered
// below Notice::count.
ServeContext::ServeContext(const ListenerOptions& options, std::shared_ptr<asio::ssl::context> tls,
                           std::shared_ptr<const Router> router)
    : label(options.label),
      log_prefix(options.log_prefix),
      log(options.log_target),
      limits(options.limits),
      tls(std::move(tls)),
      router(std::move(router)),
      notices(options.log_prefix + options.label, options.log_target, options.log_interval,
              static_cast<std::size_t>(Notice::count)) {}

void ServeContext::report(Notice kind, core::log::Level level, std::string_view text) const {
  notices.report(static_cast<std::size_t>(kind), level, text);
}

void ServeContext::timed_out(Notice kind, std::string_view peer) const {
  auto ms = [](std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; };
  std::string why;
  switch (kind) {
    case Notice::request_header: why = "no complete request header within " + ms(limits.request_header); break;
    case Notice::idle: why = "idle for " + ms(limits.idle); break;
    case Notice::transfer: why = "request body or reply not through within " + ms(limits.transfer); break;
    case Notice::websocket_idle: why = "WebSocket peer silent for " + ms(limits.websocket_idle); break;
    // Kinds that are not time limits have no text here and log nothing.
    default: return;
  }
  report(kind, core::log::Level::debug, "closed " + std::string(peer) + ": " + why);
}

}  // namespace detail

namespace {

void admit(const std::shared_ptr<const detail::ServeContext>& ctx, tcp::socket socket,
           std::shared_ptr<void> placement) {
  // The count is checked before a ConnectionSlot is made, so a refused socket never takes one.
  // With a limit of 2048, a count of 2047 lets the connection in and 2048 turns it away.
  const std::size_t open = ctx->open.load();
  if (open >= ctx->limits.max_connections) {
    ctx->report(detail::Notice::refused, core::log::Level::warn,
                fmt::format("refused {}: {} connections open, the most allowed", detail::peer_of(socket), open));
    // The error_code overload keeps a failing close from throwing into the accept loop.
    boost::system::error_code ignored;
    socket.close(ignored);
    return;
  }
  detail::serve_connection(std::move(socket), detail::ConnectionSlot(ctx, std::move(placement)));
}

}  // namespace

struct Listener::Impl : detail::AcceptLoop<tcp> {
  using AcceptLoop::AcceptLoop;
};

Result<Listener> Listener::start(Runtime& runtime, ListenerOptions options, std::shared_ptr<SSL_CTX> tls,
                                 std::shared_ptr<const Router> router) {
  std::shared_ptr<asio::ssl::context> tls_ctx;
  if (tls) {
    // Asio's context frees its handle on destruction, so it gets a reference of its own.
    SSL_CTX_up_ref(tls.get());
    tls_ctx = std::make_shared<asio::ssl::context>(tls.get());
  }
  // Only `tls_ctx` is moved from; `tls` itself stays set, and the log line below still tests it to
  // choose https or http.
  auto ctx = std::make_shared<const detail::ServeContext>(options, std::move(tls_ctx), std::move(router));

  const std::string address = options.address + ":" + std::to_string(options.port);
  auto impl = std::make_shared<Impl>(
      runtime.impl(),
      [ctx](tcp::socket socket, Impl::Placement placement) { admit(ctx, std::move(socket), std::move(placement)); },
      [ctx](bool shortage, const std::string& text) {
        ctx->report(shortage ? detail::Notice::out_of_descriptors : detail::Notice::accept_failed,
                    core::log::Level::warn, text);
      },
      options.fill_threads);
  // Each step runs only if those before it succeeded, so `ec` keeps the first failure. The address
  // must be a numeric IPv4 one: a host name such as "localhost" is not resolved and fails here.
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
  // Asked of the socket because a configured port of 0 lets the system pick one; the log and the
  // handle then carry the real number.
  const std::uint16_t port = impl->acceptor.local_endpoint().port();
  ctx->log.info("{}{} listening on {}://{}:{}", options.log_prefix, options.label, tls ? "https" : "http",
                options.address, port);
  // Accepting starts last, so a setup that failed above returns with no accept pending.
  impl->start();
  return Listener(impl, port);
}

void Listener::stop() { impl_->stop(); }

}  // namespace core::net
