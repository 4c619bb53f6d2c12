#include "core/net/ws_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "core/net/client_pool.hpp"
#include "core/net/client_tls.hpp"

namespace core::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto close_wait = std::chrono::seconds(2);
// One read appends at most this much before the size is checked, so a message can overrun its cap
// by no more than one piece.
constexpr std::size_t kReadPiece = 64 * 1024;

// A colon in the host marks an IPv6 address, which needs brackets before a port can follow. For
// host `h`, port 8443 gives the Host header `h:8443`, while the default 443 gives plain `h`.
struct Target {
  std::string host;  // without brackets for an IPv6 address
  std::string port;
  std::string path;  // path and query
  bool is_address = false;
  std::string name() const { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }
  std::string where() const { return name() + ":" + port; }
  std::string host_header() const { return port == "443" ? name() : where(); }
};

Result<Target> parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return fail("invalid WebSocket URL `" + url + "`: " + parsed.error().message());
  if (parsed->scheme() != "wss") return fail("WebSocket URL `" + url + "` is not wss://");
  Target target{parsed->host_address(), parsed->has_port() ? std::string(parsed->port()) : "443",
                parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path())};
  if (target.host.empty()) return fail("WebSocket URL `" + url + "` has no host");
  if (parsed->has_query()) target.path += "?" + std::string(parsed->encoded_query());
  boost::system::error_code ec;
  // Only success or failure matters here: a literal address must not be sent as a TLS server name,
  // so run() has to tell the two apart.
  asio::ip::make_address(target.host, ec);
  target.is_address = !ec;
  return target;
}

}  // namespace

struct WsClient::Impl {
  using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

  // Declared first so that it outlives everything its handlers refer to.
  asio::io_context io;
  std::shared_ptr<const detail::TlsTrust> trust;  // the context's verify callback refers to it
  asio::ssl::context tls{asio::ssl::context::tls_client};
  std::optional<Stream> ws;
  WsHandlers handlers;
  std::thread thread;
  std::promise<void> finished;
  std::shared_future<void> finished_signal = finished.get_future().share();

  // Touched on the connection's thread only.
  std::deque<std::string> outbox;
  bool writing = false;
  bool closing = false;

  // Shared with the callers of send() and close().
  std::mutex mutex;
  bool ended = false;
  bool close_requested = false;

  asio::awaitable<void> run(Target target, WsRequest request, std::promise<std::optional<WsConnectError>> opened);
  std::optional<WsConnectError> handshake_failure(const Target& target, const std::string& step, beast::error_code ec);
  void pump();
  // Covers the exits on which run() does not set the flag itself, such as a failed handshake, so
  // that send() refuses afterwards.
  void end() {
    std::lock_guard lock(mutex);
    ended = true;
  }
};

std::optional<WsConnectError> WsClient::Impl::handshake_failure(const Target& target, const std::string& step,
                                                                beast::error_code ec) {
  std::string text = step + " with " + target.where() + ": " + ec.message();
  // The verify result gives the reason behind a general handshake error, so it is appended for the
  // TLS step alone.
  long verified = SSL_get_verify_result(ws->next_layer().native_handle());
  if (step == "TLS handshake" && verified != X509_V_OK)
    text += ": " + std::string(X509_verify_cert_error_string(verified));
  return WsConnectError{Error(text), std::nullopt};
}

asio::awaitable<void> WsClient::Impl::run(Target target, WsRequest request,
                                          std::promise<std::optional<WsConnectError>> opened) {
  beast::error_code ec;
  // An await with this token stores its outcome in `ec` instead of throwing, so `ec` must be
  // tested before the next await overwrites it.
  auto with_ec = asio::redirect_error(asio::use_awaitable, ec);
  auto& socket = beast::get_lowest_layer(*ws);

  tcp::resolver resolver(io);
  auto endpoints = co_await resolver.async_resolve(target.host, target.port, with_ec);
  if (ec) {
    opened.set_value(WsConnectError{Error("resolve " + target.host + ": " + ec.message()), std::nullopt});
    co_return;
  }
  // One deadline for the connection and both handshakes.
  socket.expires_after(request.timeout);
  co_await socket.async_connect(endpoints, with_ec);
  if (ec) {
    opened.set_value(handshake_failure(target, "connect", ec));
    co_return;
  }
  SSL* ssl = ws->next_layer().native_handle();
  // The server name and the expected host belong to this SSL object and must be set before the
  // handshake, during which the server chooses its certificate.
  if (!target.is_address) SSL_set_tlsext_host_name(ssl, target.host.c_str());
  if (auto expected = trust->expect_host(ssl, target.host); !expected) {
    opened.set_value(WsConnectError{expected.error(), std::nullopt});
    co_return;
  }
  co_await ws->next_layer().async_handshake(asio::ssl::stream_base::client, with_ec);
  if (ec) {
    opened.set_value(handshake_failure(target, "TLS handshake", ec));
    co_return;
  }
  // set() replaces a field of the same name already present in the opening request.
  ws->set_option(websocket::stream_base::decorator([headers = request.headers](websocket::request_type& opening) {
    for (const auto& [name, value] : headers) opening.set(name, value);
  }));
  websocket::response_type response;
  co_await ws->async_handshake(response, target.host_header(), target.path, with_ec);
  // A refusal with 401 gives a text ending in `401 Unauthorized` and the status 401; the other
  // failures leave the status empty.
  if (ec == websocket::error::upgrade_declined) {
    std::string status = std::to_string(response.result_int());
    if (!response.reason().empty()) status += " " + std::string(response.reason());
    opened.set_value(WsConnectError{Error("WebSocket upgrade refused: " + status), response.result_int()});
    co_return;
  }
  if (ec) {
    opened.set_value(handshake_failure(target, "WebSocket handshake", ec));
    co_return;
  }
  // The WebSocket stream's own timeouts take over from here; a TCP deadline left running would cut
  // off an open connection.
  socket.expires_never();
  auto limits = websocket::stream_base::timeout::suggested(beast::role_type::client);
  if (request.idle_timeout) {
    limits.idle_timeout = *request.idle_timeout;
    limits.keep_alive_pings = true;
  }
  ws->set_option(limits);
  // The cap is checked here rather than by Beast, whose own check answers
  // with a closing handshake that a peer which keeps sending can turn into
  // another error; a message over it ends the connection at once.
  ws->read_message_max(0);
  // Releases connect(). Later failures go to on_close, and on_message may already run before
  // connect() has handed the client to its caller.
  opened.set_value(std::nullopt);

  bool over_cap = false;
  while (!ec && !over_cap) {
    beast::flat_buffer buffer;
    // The pieces of one message gather in one buffer. With a cap of 100, pieces of 60 and 40 bytes
    // pass, while 60 and 41 end both loops and the message is not delivered.
    do {
      co_await ws->async_read_some(buffer, kReadPiece, with_ec);
      over_cap = buffer.size() > request.max_message_bytes;
    } while (!ec && !over_cap && !ws->is_message_done());
    if (ec || over_cap || !ws->got_text()) continue;
    if (handlers.on_message) handlers.on_message(beast::buffers_to_string(buffer.data()));
  }
  if (over_cap) socket.close();
  // The lock is released before on_close runs, because a handler may call send() or close(), which
  // take the same mutex.
  bool asked;
  {
    std::lock_guard lock(mutex);
    ended = true;
    asked = close_requested;
  }
  if (asked || !handlers.on_close) co_return;
  if (over_cap)
    handlers.on_close(fail("WebSocket message from " + target.where() + ": " + reply_over_cap(request.max_message_bytes)));
  else if (ec == websocket::error::closed)
    handlers.on_close(Status{});
  else
    handlers.on_close(fail("WebSocket connection to " + target.where() + " lost: " + ec.message()));
}

// Beast allows one write at a time, and the closing frame counts as one.
void WsClient::Impl::pump() {
  // Nothing is lost by returning: the completion of the write under way calls pump() again.
  if (writing) return;
  if (outbox.empty()) {
    // The closing frame waits until the queue is empty. `writing` then stays true, so no message
    // can follow the frame and it is not sent twice.
    if (closing && ws->is_open()) {
      writing = true;
      ws->async_close(websocket::close_code::normal, [](beast::error_code) {});
    }
    return;
  }
  writing = true;
  ws->text(true);
  // The buffer points into the front string, which therefore stays queued until the write
  // completes; push_back on a deque does not move it.
  ws->async_write(asio::buffer(outbox.front()), [this](beast::error_code ec, std::size_t) {
    writing = false;
    outbox.pop_front();
    // A failed write breaks the connection; the read side reports it.
    if (ec) return outbox.clear();
    pump();
  });
}

WsConnectResult WsClient::connect(WsRequest request, WsHandlers handlers) {
  auto refuse = [](Error error) { return std::unexpected(WsConnectError{std::move(error), std::nullopt}); };
  for (const auto& [name, value] : request.headers)
    if (auto ok = check_header(name, value); !ok) return refuse(ok.error());
  auto target = parse_target(request.url);
  if (!target) return refuse(target.error());
  auto trust = detail::TlsTrust::load(request.trust);
  if (!trust) return refuse(trust.error());

  auto impl = std::make_shared<Impl>();
  impl->trust = std::move(*trust);
  impl->handlers = std::move(handlers);
  // This must come before the stream is created, since an SSL object takes its settings from the
  // context at that moment.
  impl->trust->apply(impl->tls.native_handle());
  impl->ws.emplace(impl->io, impl->tls);

  std::promise<std::optional<WsConnectError>> opened;
  auto outcome = opened.get_future();
  // Spawned before the thread starts, because io.run() returns at once when it has no work.
  asio::co_spawn(impl->io,
                 impl->run(*target, std::move(request), std::move(opened)),
                 asio::detached);
  try {
    impl->thread = std::thread([impl] {
      try {
        impl->io.run();
      } catch (...) {
        // A handler threw: the connection is given up.
      }
      // The flag is set before the signal, so whoever sees the thread as finished also finds
      // send() refusing.
      impl->end();
      impl->finished.set_value();
    });
  } catch (const std::system_error& e) {
    return refuse(Error(std::string("start WebSocket thread: ") + e.what()));
  }
  std::optional<WsConnectError> failure;
  // If run() ends without settling the promise, get() throws a broken promise error, which becomes
  // an ordinary failure here.
  try {
    failure = outcome.get();
  } catch (const std::future_error&) {
    failure = WsConnectError{Error("WebSocket connection to " + target->where() + " failed"), std::nullopt};
  }
  if (failure) {
    // After a failure the thread runs out of work and ends; it must be joined, as destroying a
    // joinable std::thread terminates the program.
    impl->thread.join();
    return std::unexpected(std::move(*failure));
  }
  return std::unique_ptr<WsClient>(new WsClient(std::move(impl)));
}

void WsClient::connect_async(WsRequest request, WsHandlers handlers, std::function<void(WsConnectResult)> done) {
  // Shared so that `done` is still reachable here when the job cannot be started; the error is
  // then delivered on the calling thread.
  auto job = std::make_shared<std::tuple<WsRequest, WsHandlers, std::function<void(WsConnectResult)>>>(
      std::move(request), std::move(handlers), std::move(done));
  auto started = detail::run_off_thread([job] {
    auto& [request, handlers, done] = *job;
    done(connect(std::move(request), std::move(handlers)));
  });
  if (!started) std::get<2> (*job)(std::unexpected(WsConnectError{started.error(), std::nullopt}));
}

// Success means only that the text was accepted. The queue belongs to the connection's thread, so
// the text is posted there, and a later write failure ends the connection.
Status WsClient::send(std::string text) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->ended || impl_->close_requested) return fail("WebSocket connection is closed");
  }
  asio::post(impl_->io, [impl = impl_.get(), text = std::move(text)]() mutable {
    impl->outbox.push_back(std::move(text));
    impl->pump();
  });
  return {};
}

void WsClient::close() {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    // Repeated calls post the closing step once, yet each may still go on to wait below.
    if (!impl.close_requested) {
      impl.close_requested = true;
      asio::post(impl.io, [&impl] {
        impl.closing = true;
        impl.pump();
      });
    }
  }
  // From a handler: the connection's thread finishes on its own.
  if (!impl.thread.joinable() || impl.thread.get_id() == std::this_thread::get_id()) return;
  // If the server has not completed the close within two seconds, stop() makes io.run() return
  // with work still pending, so the join does not wait on the server.
  if (impl.finished_signal.wait_for(close_wait) != std::future_status::ready) impl.io.stop();
  impl.thread.join();
}

WsClient::~WsClient() {
  close();
  // Destroyed from its own handler: the thread keeps the connection's state
  // alive until it returns.
  if (impl_->thread.joinable()) impl_->thread.detach();
}

}  // namespace core::net
