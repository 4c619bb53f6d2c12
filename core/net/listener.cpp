#include "core/net/listener.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "core/net/connection.hpp"
#include "core/net/runtime_impl.hpp"

namespace core::net {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace detail {

ServeContext::ServeContext(const ListenerOptions& options, std::shared_ptr<asio::ssl::context> tls,
                           std::shared_ptr<const Router> router)
    : label(options.label),
      log_prefix(options.log_prefix),
      log(options.log_target),
      limits(options.limits),
      tls(std::move(tls)),
      router(std::move(router)) {
  for (int i = 0; i < static_cast<int>(Notice::count); ++i) throttles.emplace_back(options.log_interval.count());
}

void ServeContext::report(Notice kind, core::log::Level level, std::string_view text) const {
  if (!log.enabled(level)) return;
  if (auto held = throttles[static_cast<std::size_t>(kind)].admit())
    log.write(level, log_prefix + label + " " + std::string(text) + core::log::Throttle::held_text(*held));
}

void ServeContext::timed_out(Notice kind, std::string_view peer) const {
  auto ms = [](std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; };
  std::string why;
  switch (kind) {
    case Notice::request_header: why = "no complete request header within " + ms(limits.request_header); break;
    case Notice::idle: why = "idle for " + ms(limits.idle); break;
    case Notice::transfer: why = "request body or reply not through within " + ms(limits.transfer); break;
    case Notice::websocket_idle: why = "WebSocket peer silent for " + ms(limits.websocket_idle); break;
    default: return;
  }
  report(kind, core::log::Level::debug, "closed " + std::string(peer) + ": " + why);
}

}  // namespace detail

namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(20);
constexpr auto kLongestPause = std::chrono::seconds(1);

// Failures that say the process or the system has no descriptor (or buffer)
// left: retrying at once would only spin.
bool out_of_resources(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

}  // namespace

struct Listener::Impl : std::enable_shared_from_this<Listener::Impl> {
  Impl(asio::io_context& io, std::shared_ptr<const detail::ServeContext> c)
      : io(io), acceptor(asio::make_strand(io)), pause(acceptor.get_executor()), ctx(std::move(c)) {}

  void accept() {
    acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](boost::system::error_code ec,
                                                                             tcp::socket socket) {
      if (!self->acceptor.is_open()) return;  // stopped
      if (ec) return self->on_failure(ec);
      self->next_pause = kFirstPause;
      self->admit(std::move(socket));
      self->accept();
    });
  }

  void on_failure(const boost::system::error_code& ec) {
    if (!out_of_resources(ec)) {
      ctx->report(detail::Notice::accept_failed, core::log::Level::warn, "accept: " + ec.message());
      return accept();
    }
    // Connections waiting in the backlog keep; they are taken once
    // descriptors are free again. A shortage that comes and goes with every
    // connection closed is one episode for the log.
    if (next_pause == kFirstPause)
      ctx->report(detail::Notice::out_of_descriptors, core::log::Level::warn,
                  "accept: " + ec.message() + "; new connections wait until descriptors are free");
    pause.expires_after(next_pause);
    next_pause = std::min<std::chrono::milliseconds>(next_pause * 2, kLongestPause);
    pause.async_wait([self = shared_from_this()](boost::system::error_code) {
      if (self->acceptor.is_open()) self->accept();
    });
  }

  void admit(tcp::socket socket) {
    const std::size_t open = ctx->open.load();
    if (open >= ctx->limits.max_connections) {
      ctx->report(detail::Notice::refused, core::log::Level::warn,
                  fmt::format("refused {}: {} connections open, the most allowed", detail::peer_of(socket), open));
      boost::system::error_code ignored;
      socket.close(ignored);
      return;
    }
    detail::serve_connection(std::move(socket), detail::ConnectionSlot(ctx));
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  asio::steady_timer pause;
  std::chrono::milliseconds next_pause = kFirstPause;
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
  auto ctx = std::make_shared<const detail::ServeContext>(options, std::move(tls_ctx), std::move(router));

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
    impl->pause.cancel();
  });
}

}  // namespace core::net
