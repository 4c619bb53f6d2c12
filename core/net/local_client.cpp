#include "core/net/local_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/base/local_socket.hpp"
#include "core/base/unique_fd.hpp"
#include "core/net/client_pool.hpp"
#include "core/net/json_end.hpp"

namespace core::net {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = LocalFailure::Kind;

std::string system_message(int err) { return std::generic_category().message(err); }

// One exchange: every blocking step may wait only for what is left of its
// time.
class Exchange {
 public:
  Exchange(const std::string& path, LocalLimits limits, LocalWatch* watch)
      : path_(path), limits_(limits), watch_(watch), deadline_(Clock::now() + limits.time), fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

  std::expected<std::string, LocalFailure> run(std::string_view request) {
    if (fd_.get() < 0) {
      const int err = errno;
      return failure(Kind::failed, "socket: " + system_message(err), {}, err);
    }
    if (auto connected = connect(); !connected) return std::unexpected(connected.error());
    if (!core::local_socket::peer_is_same_user(fd_.get()))
      return failure(Kind::foreign_peer, "the server on " + path_ + " runs as another user");
    if (auto sent = send(request); !sent) return std::unexpected(sent.error());
    ::shutdown(fd_.get(), SHUT_WR);  // a server that reads to the end of the stream knows it has it all
    return read();
  }

 private:
  using Step = std::expected<void, LocalFailure>;

  std::unexpected<LocalFailure> failure(Kind kind, std::string message, std::string received = {},
                                        int err = 0) const {
    return std::unexpected(
        LocalFailure{kind, std::move(message), std::move(received), err ? system_message(err) : std::string()});
  }
  std::unexpected<LocalFailure> timed_out() const {
    return failure(Kind::timed_out,
                   "no complete reply from " + path_ + " within " + std::to_string(limits_.time.count()) + " ms");
  }

  // Sets the time-out of the step's direction (SO_SNDTIMEO, which also
  // bounds connect on a server whose backlog is full, or SO_RCVTIMEO) to
  // what is left. False once nothing is left, or when it cannot be set:
  // waiting without it could last for ever.
  bool limit_step(int direction) const {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return false;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
    return ::setsockopt(fd_.get(), SOL_SOCKET, direction, &tv, sizeof tv) == 0;
  }

  static bool waited_out(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

  // Waits for the reply or the watched descriptor, whichever comes first,
  // within what is left of the time; false once that has passed. A watched
  // descriptor that is ready has its `ready` run and is watched no more.
  bool await_reply() const {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {watch_->fd, POLLIN, 0}};
      const int n = ::poll(fds, watch_->ready ? 2 : 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0;  // a failed poll leaves it to the receive to report
      if (watch_->ready && fds[1].revents != 0) std::exchange(watch_->ready, nullptr)();
      if (fds[0].revents != 0) return true;
    }
  }

  Step connect() const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof addr.sun_path)
      return failure(Kind::no_socket, "no socket at \"" + path_ + "\": the path is empty or too long", {},
                     path_.empty() ? ENOENT : ENAMETOOLONG);
    std::memcpy(addr.sun_path, path_.data(), path_.size());
    while (limit_step(SO_SNDTIMEO)) {
      if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return {};
      const int err = errno;
      if (err == EINTR) continue;
      if (waited_out(err)) break;
      if (err == ECONNREFUSED) return failure(Kind::refused, path_ + " refused the connection", {}, err);
      return failure(Kind::no_socket, "no socket at " + path_ + ": " + system_message(err), {}, err);
    }
    return timed_out();
  }

  Step send(std::string_view bytes) const {
    // Tried first without waiting: a request the socket takes whole (every
    // one but a very long one) needs no time-out of its own set.
    bool waits = false;
    while (!bytes.empty()) {
      if (waits && !limit_step(SO_SNDTIMEO)) return timed_out();
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | (waits ? 0 : MSG_DONTWAIT));
      if (n < 0 && !waits && waited_out(errno)) {
        waits = true;
        continue;
      }
      if (n < 0 && (errno == EINTR || waited_out(errno))) continue;
      if (n <= 0) {
        const int err = n < 0 ? errno : EPIPE;
        return failure(Kind::send_failed, "sending to " + path_ + ": " + system_message(err), {}, err);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  std::expected<std::string, LocalFailure> read() const {
    std::string reply;
    JsonEnd end;
    char buffer[65536];
    while (true) {
      // With a watch the wait is poll's; the socket then has something for recv at once.
      if (watch_ ? !await_reply() : !limit_step(SO_RCVTIMEO)) return timed_out();
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, watch_ ? MSG_DONTWAIT : 0);
      if (n < 0 && (errno == EINTR || waited_out(errno))) continue;
      if (n < 0) {
        const int err = errno;
        return failure(Kind::receive_failed, "receiving from " + path_ + ": " + system_message(err), {}, err);
      }
      if (n == 0)
        return failure(Kind::closed_early, path_ + " closed the connection before a complete reply", std::move(reply));
      const std::string_view piece(buffer, static_cast<std::size_t>(n));
      if (reply.size() + piece.size() > limits_.max_bytes)
        return failure(Kind::too_large,
                       "reply from " + path_ + " larger than " + std::to_string(limits_.max_bytes) + " bytes");
      reply.append(piece);
      end.feed(piece);
      if (end.complete()) return reply;
    }
  }

  const std::string& path_;
  LocalLimits limits_;
  LocalWatch* watch_;
  Clock::time_point deadline_;
  UniqueFd fd_;
};

}  // namespace

std::expected<std::string, LocalFailure> local_request(const std::string& path, std::string_view request,
                                                       LocalLimits limits, LocalWatch* watch) {
  return Exchange(path, limits, watch).run(request);
}

Status run_exchange(std::function<void()> exchange) { return detail::run_off_thread(std::move(exchange)); }

}  // namespace core::net
