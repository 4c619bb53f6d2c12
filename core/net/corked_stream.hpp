#pragma once
// A stream layer that can hold writes back and send them together (server
// sources only). While corked, what is written is gathered and reported
// written at once; the next write made uncorked goes out with everything
// gathered, as one write to the layer below. The WebSocket session corks
// every frame of a batch but the last, so the batch leaves as one TLS write
// and one system call rather than one per frame.
//
// Corking is for the session's own frames only: a write of the layer's owner
// that nothing follows (a close, a ping that ends the batch) must be made
// uncorked, or it stays gathered.

#include <boost/asio/append.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <string>
#include <utility>

namespace core::net::detail {

template <class Next>
class CorkedStream {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  explicit CorkedStream(Next next) : next_(std::move(next)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }

  // Whether the writes from now on are gathered.
  void cork(bool on) { corked_ = on; }

  template <class MutableBuffers, class Handler>
  auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    return next_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <class ConstBuffers, class Handler>
  auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
        [this](auto done, const ConstBuffers& data) { write(data, std::move(done)); }, handler, buffers);
  }

 private:
  template <class ConstBuffers, class Handler>
  void write(const ConstBuffers& data, Handler done) {
    const std::size_t size = boost::asio::buffer_size(data);
    if (!corked_ && held_.empty()) {
      next_.async_write_some(data, std::move(done));
      return;
    }
    const std::size_t at = held_.size();
    held_.resize(at + size);
    boost::asio::buffer_copy(boost::asio::buffer(held_.data() + at, size), data);
    if (corked_) {
      boost::asio::post(get_executor(), boost::asio::append(std::move(done), boost::beast::error_code{}, size));
      return;
    }
    boost::asio::async_write(next_, boost::asio::buffer(held_),
                             [this, size, done = std::move(done)](boost::beast::error_code ec, std::size_t) mutable {
                               // An idle connection keeps no gathering buffer.
                               std::string().swap(held_);
                               std::move(done)(ec, ec ? 0 : size);
                             });
  }

  Next next_;
  bool corked_ = false;
  std::string held_;  // what corked writes gathered
};

// A WebSocket's closing handshake ends the layer below.
template <class Next>
void teardown(boost::beast::role_type role, CorkedStream<Next>& stream, boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, CorkedStream<Next>& stream, Handler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace core::net::detail
