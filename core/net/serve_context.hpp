#pragma once
// What every connection of one listener shares (server sources only).

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/log.hpp"
#include "core/net/listener.hpp"
#include "core/net/notices.hpp"
#include "core/net/router.hpp"

namespace core::net::detail {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using PlainStream = boost::beast::tcp_stream;

// Bytes of one request's header fields, on either protocol.
inline constexpr std::size_t kHeaderLimit = 16 * 1024;

// What a listener reports about its connections; each kind is throttled on
// its own.
enum class Notice { accept_failed, out_of_descriptors, refused, handshake, request_header, idle, transfer, websocket_idle, count };

struct ServeContext {
  ServeContext(const ListenerOptions& options, std::shared_ptr<boost::asio::ssl::context> tls,
               std::shared_ptr<const Router> router);

  // Writes "{prefix}{label} {text}" at `level` unless this kind was written
  // less than an interval ago.
  void report(Notice kind, core::log::Level level, std::string_view text) const;
  // Reports (at debug) a connection closed for the time limit of `kind`.
  void timed_out(Notice kind, std::string_view peer) const;

  std::string label;
  std::string log_prefix;
  core::log::Logger log;
  ServerLimits limits;
  std::shared_ptr<boost::asio::ssl::context> tls;  // null: plain HTTP
  std::shared_ptr<const Router> router;
  mutable std::atomic<std::size_t> open{0};  // connections being served
  Notices notices;  // one throttle per kind of Notice
};

// One place under the listener's connection cap, held by whichever session
// serves the connection and handed on with it, and with it the connection's
// count on its thread's context (the accept loop's placement), if any.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<const ServeContext> ctx, std::shared_ptr<void> placement = {})
      : ctx_(std::move(ctx)), placement_(std::move(placement)) {
    ++ctx_->open;
  }
  ConnectionSlot(ConnectionSlot&& other) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot() {
    if (ctx_) --ctx_->open;
  }
  const ServeContext& ctx() const { return *ctx_; }

 private:
  std::shared_ptr<const ServeContext> ctx_;
  std::shared_ptr<void> placement_;
};

// How long a connection's end waits for its peer: the TLS close_notify
// answered, or what the peer still sends read and dropped.
inline constexpr std::chrono::seconds kCloseGrace{2};

// Ends the sending side of a connection (TCP's FIN, or TLS's close_notify
// within the grace), then runs `then`.
template <class Stream, class Then>
void shut_down_sending(Stream& stream, Then then) {
  boost::beast::get_lowest_layer(stream).expires_after(kCloseGrace);
  if constexpr (std::is_same_v<Stream, PlainStream>) {
    boost::beast::error_code ignored;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    then();
  } else {
    stream.async_shutdown([then = std::move(then)](boost::beast::error_code) mutable { then(); });
  }
}

// A session's last step: its socket closed, then its end reported to
// `on_close` (taken from the session beforehand, so that a callback holding
// the session lets go of it); what the callback throws is dropped.
template <class Stream>
void close_and_report(Stream& stream, const std::function<void()>& on_close) {
  boost::beast::error_code ignored;
  boost::beast::get_lowest_layer(stream).socket().close(ignored);
  if (!on_close) return;
  try {
    on_close();
  } catch (...) {
  }
}

}  // namespace core::net::detail
