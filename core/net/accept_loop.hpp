#pragma once
// The accept loop every listener shares, TCP or local (server sources only):
// the accepted sockets go to the runtime's I/O contexts in turn, or as the
// runtime places connections (Runtime::Impl::place), and each keeps all its
// work on its own (one thread runs a context, so a connection needs no
// strand); when descriptors run out,
// accepting pauses with a growing back-off instead of spinning, and the
// connections waiting in the backlog are taken once descriptors are free.

#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/net/runtime_impl.hpp"

namespace core::net::detail {

// Failures that say the process or the system has no descriptor (or buffer)
// left: retrying at once would only spin.
inline bool out_of_resources(const boost::system::error_code& ec) {
  namespace asio = boost::asio;
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

template <class Protocol>
class AcceptLoop : public std::enable_shared_from_this<AcceptLoop<Protocol>> {
 public:
  using Socket = typename Protocol::socket;
  using Acceptor = typename Protocol::acceptor;
  // Counts the connection on its context for as long as it is held.
  using Placement = std::shared_ptr<void>;
  // The same, with the socket's placement: its connection holds it to its end.
  using OnPlacedSocket = std::function<void(Socket, Placement)>;
  // Told of a failed accept: `shortage` is true for the first failure of an
  // episode without descriptors (the later ones of it are not told).
  using OnFailure = std::function<void(bool shortage, const std::string& text)>;
  // Takes each accepted connection as a bare descriptor (non-blocking,
  // closed on exec, in no context's reactor yet), with the context that is
  // to serve it, on the loop's context.
  using OnDescriptor = std::function<void(int fd, boost::asio::io_context& io)>;

  // The sockets go to the contexts in turn, or (with `placed`) where the
  // runtime places them.
  AcceptLoop(Runtime::Impl& runtime, OnPlacedSocket on_socket, OnFailure on_failure, bool placed)
      : acceptor(runtime.next()),
        runtime_(runtime),
        pause_(acceptor.get_executor()),
        on_socket_(std::move(on_socket)),
        on_failure_(std::move(on_failure)),
        placed_(placed) {}
  // Bare descriptors, for the contexts in turn: a connection served at once
  // then never enters a reactor (registering it, making it non-blocking and
  // removing it again were three system calls of a request that was
  // already there when it was accepted).
  AcceptLoop(Runtime::Impl& runtime, OnDescriptor on_descriptor, OnFailure on_failure)
      : AcceptLoop(runtime, OnPlacedSocket(), std::move(on_failure), false) {
    on_descriptor_ = std::move(on_descriptor);
  }

  // Opened, bound and listening before start().
  Acceptor acceptor;

  // Accepting starts on the loop's context, like every later step of it.
  void start() {
    boost::asio::post(acceptor.get_executor(), [self = this->shared_from_this()] { self->accept(); });
  }
  void stop() {
    boost::asio::post(acceptor.get_executor(), [self = this->shared_from_this()] {
      boost::system::error_code ignored;
      self->acceptor.close(ignored);
      self->pause_.cancel();
    });
  }

 private:
  static constexpr std::chrono::milliseconds kFirstPause{20};
  static constexpr std::chrono::milliseconds kLongestPause{1000};
  static constexpr int kDescriptorsAtOnce = 16;

  void accept() {
    if (on_descriptor_) return take_descriptors();
    Runtime::Impl::Loop& loop = placed_ ? runtime_.place() : runtime_.next_loop();
    acceptor.async_accept(loop.io, [self = this->shared_from_this(), &loop](boost::system::error_code ec,
                                                                            Socket socket) {
      if (!self->acceptor.is_open()) return;  // stopped
      if (ec) return self->failed(ec);
      self->next_pause_ = kFirstPause;
      // Only placed connections count: one that took its thread in turn
      // (an idle client of another port) leaves the places to them.
      Placement placement;
      if (self->placed_) {
        ++loop.connections;
        placement = Placement(nullptr, [&loop](void*) { --loop.connections; });
      }
      self->on_socket_(std::move(socket), std::move(placement));
      self->accept();
    });
  }

  // Takes what the backlog holds, then waits for more; a long backlog is
  // taken a few at a time, the context's other work in between.
  void take_descriptors() {
    if (!acceptor.native_non_blocking()) {
      boost::system::error_code ec;
      acceptor.native_non_blocking(true, ec);  // accept4 returns at once when the backlog is empty
      if (ec) return on_failure_(false, "accept: " + ec.message());
    }
    for (int taken = 0; taken < kDescriptorsAtOnce; ++taken) {
      const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        const int err = errno;
        if (err == EINTR || err == ECONNABORTED) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) return wait_for_descriptors();
        const boost::system::error_code ec(err, boost::system::system_category());
        if (out_of_resources(ec)) return failed(ec);
        // Tried again once the listener is ready, not here and now.
        on_failure_(false, "accept: " + ec.message());
        return wait_for_descriptors();
      }
      next_pause_ = kFirstPause;
      on_descriptor_(fd, runtime_.next());
    }
    boost::asio::post(acceptor.get_executor(), [self = this->shared_from_this()] {
      if (self->acceptor.is_open()) self->take_descriptors();
    });
  }

  void wait_for_descriptors() {
    acceptor.async_wait(Acceptor::wait_read, [self = this->shared_from_this()](boost::system::error_code ec) {
      if (!self->acceptor.is_open()) return;  // stopped
      if (ec) return self->failed(ec);
      self->take_descriptors();
    });
  }

  void failed(const boost::system::error_code& ec) {
    if (!out_of_resources(ec)) {
      on_failure_(false, "accept: " + ec.message());
      return accept();
    }
    // A shortage that comes and goes with every connection closed is one
    // episode for the log.
    if (next_pause_ == kFirstPause)
      on_failure_(true, "accept: " + ec.message() + "; new connections wait until descriptors are free");
    pause_.expires_after(next_pause_);
    next_pause_ = std::min(next_pause_ * 2, kLongestPause);
    pause_.async_wait([self = this->shared_from_this()](boost::system::error_code) {
      if (self->acceptor.is_open()) self->accept();
    });
  }

  Runtime::Impl& runtime_;
  boost::asio::steady_timer pause_;
  std::chrono::milliseconds next_pause_ = kFirstPause;
  OnPlacedSocket on_socket_;
  OnDescriptor on_descriptor_;
  OnFailure on_failure_;
  const bool placed_;
};

}  // namespace core::net::detail
