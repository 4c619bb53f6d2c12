#include "core/net/local_server.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

#include "core/base/local_socket.hpp"
#include "core/net/accept_loop.hpp"
#include "core/net/json_end.hpp"
#include "core/net/notices.hpp"
#include "core/net/runtime_impl.hpp"

namespace core::net {
namespace {

namespace asio = boost::asio;
using Protocol = asio::local::stream_protocol;
using Socket = Protocol::socket;

enum class Notice { accept_failed, out_of_descriptors, over_cap, foreign_peer, too_large, timed_out, count };

struct Context {
  Context(LocalHandler h, LocalServerOptions o)
      : handler(std::move(h)),
        options(std::move(o)),
        notices(options.log_prefix + options.label, options.log_target, options.log_interval,
                static_cast<std::size_t>(Notice::count)) {}

  void report(Notice kind, core::log::Level level, std::string_view text) const {
    notices.report(static_cast<std::size_t>(kind), level, text);
  }

  LocalHandler handler;
  LocalServerOptions options;
  detail::Notices notices;
  mutable std::atomic<std::size_t> open{0};  // connections being served
};

std::string ms(std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; }

// One connection, from its accept to its close. It starts as a bare
// descriptor: a request that is already there when it is accepted (a client
// writes as soon as it is connected) is read, answered and closed without a
// timer and without entering the reactor. Only a request still on its way,
// or a reply the socket does not take at once, makes it an Asio socket of
// its context, waited for within the time limit counted from the accept.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(int fd, asio::io_context& io, std::shared_ptr<const Context> ctx)
      : fd_(fd), io_(io), timer_(io), ctx_(std::move(ctx)) {
    ++ctx_->open;
  }
  ~Connection() {
    close();
    --ctx_->open;
  }

  void start() {
    if (!core::local_socket::peer_is_same_user(fd_)) {
      ctx_->report(Notice::foreign_peer, core::log::Level::warn, "refused a peer running as another user");
      if (ctx_->options.refusal.empty()) return close();
      return write(ctx_->options.refusal);
    }
    accepted_ = std::chrono::steady_clock::now();
    const ssize_t n = ::recv(fd_, chunk_.data(), chunk_.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return read();
    if (n < 0) return on_read(boost::system::error_code(errno, boost::system::system_category()), 0);
    on_read({}, static_cast<std::size_t>(n));
  }

 private:
  const LocalLimits& limits() const { return ctx_->options.limits; }

  // The connection in its context's reactor, for the steps that wait; none
  // when it cannot be registered.
  Socket* stream() {
    if (!socket_ && fd_ >= 0) {
      boost::system::error_code ec;
      socket_.emplace(io_);
      socket_->assign(Protocol(), fd_, ec);
      if (ec) {
        socket_.reset();
        return nullptr;
      }
      fd_ = -1;  // the socket holds it now
    }
    return socket_ ? &*socket_ : nullptr;
  }

  // Cancels the socket's work when the time limit, counted from `from`,
  // passes first.
  void limit_time(std::chrono::steady_clock::time_point from, std::function<void()> on_expiry) {
    timer_.expires_at(from + limits().time);
    timer_.async_wait([self = shared_from_this(), on_expiry = std::move(on_expiry)](boost::system::error_code ec) {
      if (ec) return;  // cancelled: the step finished in time
      on_expiry();
      boost::system::error_code ignored;
      if (self->socket_) self->socket_->cancel(ignored);
    });
  }

  void read() {
    Socket* socket = stream();
    if (!socket) return close();
    if (!waiting_) {
      waiting_ = true;
      limit_time(accepted_, [self = shared_from_this()] { self->timed_out_ = true; });
    }
    socket->async_read_some(asio::buffer(chunk_), [self = shared_from_this()](boost::system::error_code ec,
                                                                              std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(boost::system::error_code ec, std::size_t n) {
    if (timed_out_) {
      ctx_->report(Notice::timed_out, core::log::Level::debug,
                   "closed a connection: no complete request within " + ms(limits().time));
      return finish_reading(core::fail("request not complete within " + ms(limits().time)));
    }
    const bool ended = ec == asio::error::eof || (!ec && n == 0);
    if (ec && !ended) return close();  // a failed read gets no reply
    if (ended) {
      if (request_.empty()) return close();  // closed before sending anything
      return finish_reading(std::move(request_));
    }
    if (request_.size() + n > limits().max_bytes) {
      ctx_->report(Notice::too_large, core::log::Level::debug,
                   "closed a connection: request larger than " + std::to_string(limits().max_bytes) + " bytes");
      return finish_reading(core::fail("request larger than " + std::to_string(limits().max_bytes) + " bytes"));
    }
    const std::string_view piece(chunk_.data(), n);
    request_.append(piece);
    end_.feed(piece);
    if (end_.complete()) return finish_reading(std::move(request_));
    read();
  }

  void finish_reading(core::Result<std::string> request) {
    timer_.cancel();
    // A reply given at once, on the connection's own context, is written
    // there and then; one from another thread goes over to the context.
    ctx_->handler(std::move(request), [self = shared_from_this()](std::string reply) {
      asio::dispatch(self->io_.get_executor(),
                     [self, reply = std::move(reply)]() mutable { self->write(std::move(reply)); });
    });
  }

  void write(std::string reply) {
    reply_ = std::move(reply);
    // A reply the socket's buffer takes whole (every reply but a very long
    // one) is written here and then; the rest of one it takes only in part
    // is waited for, a peer that reads nothing no longer than the limit.
    const int fd = socket_ ? socket_->native_handle() : fd_;
    const ssize_t sent = ::send(fd, reply_.data(), reply_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return close();  // not reported
    const std::size_t n = sent < 0 ? 0 : static_cast<std::size_t>(sent);
    if (n == reply_.size()) return close();
    Socket* socket = stream();
    if (!socket) return close();
    limit_time(std::chrono::steady_clock::now(), [] {});
    asio::async_write(*socket, asio::buffer(reply_) + n, [self = shared_from_this()](boost::system::error_code, std::size_t) {
      self->close();  // a failed write is not reported
    });
  }

  void close() {
    timer_.cancel();
    // The peer reads the end of the stream: no shutdown first.
    if (socket_) {
      boost::system::error_code ignored;
      socket_->close(ignored);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = -1;
  }

  int fd_;  // until the connection becomes `socket_`
  asio::io_context& io_;
  std::optional<Socket> socket_;
  asio::steady_timer timer_;
  std::shared_ptr<const Context> ctx_;
  std::array<char, 65536> chunk_;  // left unset: zeroing it cost every connection a 64 KiB memset
  std::string request_;
  std::string reply_;
  JsonEnd end_;
  std::chrono::steady_clock::time_point accepted_;
  bool waiting_ = false;  // for more of the request, the timer set
  bool timed_out_ = false;
};

void admit(const std::shared_ptr<const Context>& ctx, int fd, asio::io_context& io) {
  const std::size_t open = ctx->open.load();
  if (open >= ctx->options.max_connections) {
    ctx->report(Notice::over_cap, core::log::Level::warn,
                "refused a connection: " + std::to_string(open) + " connections open, the most allowed");
    ::close(fd);
    return;
  }
  std::make_shared<Connection>(fd, io, ctx)->start();
}

}  // namespace

struct LocalServer::Impl : detail::AcceptLoop<Protocol> {
  using AcceptLoop::AcceptLoop;
};

Result<LocalServer> LocalServer::start(Runtime& runtime, const std::filesystem::path& path, LocalHandler handler,
                                       LocalServerOptions options) {
  auto ctx = std::make_shared<const Context>(std::move(handler), std::move(options));
  auto impl = std::make_shared<Impl>(
      runtime.impl(), Impl::OnDescriptor([ctx](int fd, asio::io_context& io) { admit(ctx, fd, io); }),
      [ctx](bool shortage, const std::string& text) {
        ctx->report(shortage ? Notice::out_of_descriptors : Notice::accept_failed, core::log::Level::warn, text);
      });
  // Asio would throw on a path longer than an address holds.
  if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) return fail("socket path too long: " + path.string());
  std::error_code removed;
  std::filesystem::remove(path, removed);  // a stale socket, or nothing: either way ignored

  boost::system::error_code ec;
  impl->acceptor.open(Protocol(), ec);
  // Owner-only from the first moment: the file is created by bind, under this mask.
  if (!ec) core::local_socket::bind_owner_only([&] { impl->acceptor.bind(Protocol::endpoint(path.string()), ec); });
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  impl->start();
  return LocalServer(std::move(impl));
}

LocalServer::LocalServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
LocalServer::LocalServer(LocalServer&&) noexcept = default;
LocalServer& LocalServer::operator=(LocalServer&&) noexcept = default;
LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
  if (!impl_) return;
  impl_->stop();
  impl_.reset();
}

}  // namespace core::net
