#pragma once
// A stream layer that two writers share (server sources only): Beast's
// WebSocket stream above it, for the handshake's answer, pings, pongs and
// the close, and the session, which writes its data frames itself, a whole
// batch of them in one write. A write that comes while the other writer's is
// under way waits for it, so their bytes never interleave; each writer has
// at most one write under way. All calls run on the connection's strand.
//
// Beast writes one message per operation, each with its own completion
// through the strand; with a thousand clients that machinery, not TLS, was
// most of the cost of a frame.

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace core::net::detail {

template <class Next>
class SharedWriteStream {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  explicit SharedWriteStream(Next next) : next_(std::move(next)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }

  template <class MutableBuffers, class Handler>
  auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    return next_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  // Beast's writes.
  template <class ConstBuffers, class Handler>
  auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
        [this](auto done, const ConstBuffers& data) {
          run([this, data, done = std::move(done)]() mutable {
            next_.async_write_some(data, [this, done = std::move(done)](boost::beast::error_code ec,
                                                                        std::size_t n) mutable {
              finished();
              std::move(done)(ec, n);
            });
          });
        },
        handler, buffers);
  }

  // The session's writes: every byte of `buffers`, which stay valid until `done`.
  void write_all(const std::vector<boost::asio::const_buffer>& buffers,
                 std::function<void(boost::beast::error_code)> done) {
    run([this, &buffers, done = std::move(done)]() mutable {
      boost::asio::async_write(next_, buffers,
                               [this, done = std::move(done)](boost::beast::error_code ec, std::size_t) {
                                 finished();
                                 done(ec);
                               });
    });
  }

 private:
  // Starts `write` now, or once the write under way has finished.
  void run(std::move_only_function<void()> write) {
    if (busy_) {
      waiting_ = std::move(write);
      return;
    }
    busy_ = true;
    write();
  }

  void finished() {
    busy_ = false;
    if (auto next = std::exchange(waiting_, nullptr)) run(std::move(next));
  }

  Next next_;
  bool busy_ = false;
  std::move_only_function<void()> waiting_;  // the other writer's, at most one
};

// A WebSocket's closing handshake ends the layer below.
template <class Next>
void teardown(boost::beast::role_type role, SharedWriteStream<Next>& stream, boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, SharedWriteStream<Next>& stream, Handler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace core::net::detail
