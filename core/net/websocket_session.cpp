/*
 * Runs the server side of an upgraded WebSocket connection on Beast. start_websocket() creates a
 * shared session, whose accept() completes the handshake, hands the session to the reply's
 * `upgrade` and starts the read loop. Sends and closes are posted to the stream's executor, so the
 * queue and the state flags need no lock; the mutex covers just the two callbacks. Pending
 * operations hold a shared pointer to the session, which keeps it alive until they finish.
 */
#include "core/net/websocket_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <mutex>

#include "core/net/websocket.hpp"

namespace core::net::detail {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;

// All socket work runs on the connection's strand; the public calls post to it.
template <class Stream>
class WsSession final : public WebSocket, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  explicit WsSession(Stream stream) : ws_(std::move(stream)) {}

  void accept(http::request<http::string_body> request, Response reply) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([headers = reply.headers](websocket::response_type& res) {
      for (const auto& f : headers) res.insert(f.name, f.value);
    }));
    // After a failed handshake `upgrade` is not called, and the session is freed with this
    // handler. Otherwise reading starts once `upgrade` has returned, so callbacks set there are in
    // place for the first message.
    ws_.async_accept(request, [self = this->shared_from_this(), upgrade = std::move(reply.upgrade)](beast::error_code ec) {
      if (ec) return;
      try {
        upgrade(self);
      } catch (...) {
        self->close();
      }
      self->read();
    });
  }

  using WebSocket::send_text;
  // The text joins the queue even when it can be written at once, because the queue owns the bytes
  // during the write. A text that arrives after a close was requested is reported as not sent,
  // while those queued earlier still go out.
  void send_text(std::string text, std::function<void(bool)> done) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), text = std::move(text), done = std::move(done)]() mutable {
      if (self->ended_ || self->close_requested_) return report(done, false);
      self->queue_.push_back({std::move(text), std::move(done)});
      if (!self->writing_) self->write_next();
    });
  }

  void close() override { close(websocket::close_code::normal); }
  void close(std::uint16_t code) override {
    // The first close wins and its code is kept. With one text being written and one waiting, the
    // close is only noted here, and write_next() sends it after both. When nothing is being
    // written the queue is empty, so it goes at once.
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), code] {
      if (self->ended_ || self->close_requested_) return;
      self->close_requested_ = true;
      self->close_code_ = code;
      if (!self->writing_) self->send_close();
    });
  }

  void on_message(std::function<void(std::string_view, bool)> callback) override {
    std::lock_guard lock(mutex_);
    on_message_ = std::move(callback);
  }

  void on_close(std::function<void()> callback) override {
    std::lock_guard lock(mutex_);
    on_close_ = std::move(callback);
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec) return end();
    std::string data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    std::function<void(std::string_view, bool)> callback;
    {
      // The callback is copied under the lock and run outside it, so it may itself call
      // on_message() or on_close() without a deadlock.
      std::lock_guard lock(mutex_);
      callback = on_message_;
    }
    if (callback) {
      try {
        callback(data, ws_.got_binary());
      } catch (...) {
      }
    }
    read();
  }

  // Beast allows one message write at a time, so `writing_` stays true from the first message
  // until the queue runs dry, and each successful write starts the next.
  void write_next() {
    if (ended_) {
      writing_ = false;
      return;
    }
    if (queue_.empty()) {
      writing_ = false;
      if (close_requested_) send_close();
      return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front().text), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      Outgoing sent = std::move(self->queue_.front());
      self->queue_.pop_front();
      report(sent.done, !ec);
      if (ec) return self->end();
      self->write_next();
    });
  }

  void send_close() {
    // The read loop sees the peer's answer (or the failure) and ends the session.
    ws_.async_close(websocket::close_reason(close_code_), [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) self->end();
    });
  }

  void end() {
    if (ended_) return;
    ended_ = true;
    // A message being written stays until its write completes: the write uses its bytes.
    const std::size_t in_flight = writing_ ? 1 : 0;
    for (std::size_t i = in_flight; i < queue_.size(); ++i) report(queue_[i].done, false);
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(in_flight), queue_.end());
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      callback = std::move(on_close_);
      // The callbacks may hold this session; letting go of them breaks the cycle.
      on_close_ = nullptr;
      on_message_ = nullptr;
    }
    beast::error_code ignored;
    // Closing the socket makes an outstanding read or write complete with an error, which releases
    // its hold on the session.
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (callback) {
      try {
        callback();
      } catch (...) {
      }
    }
  }

  struct Outgoing {
    std::string text;
    std::function<void(bool)> done;
  };

  // An exception from `done` stops here, so it can't escape into the I/O loop or keep the next
  // write from starting.
  static void report(const std::function<void(bool)>& done, bool sent) {
    if (!done) return;
    try {
      done(sent);
    } catch (...) {
    }
  }

  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  bool writing_ = false;
  bool close_requested_ = false;
  std::uint16_t close_code_ = websocket::close_code::normal;
  bool ended_ = false;
  std::mutex mutex_;
  std::function<void(std::string_view, bool)> on_message_;
  std::function<void()> on_close_;
};

}  // namespace

template <class Stream>
void start_websocket(Stream stream, beast::flat_buffer, http::request<http::string_body> request, Response reply) {
  std::make_shared<WsSession<Stream>>(std::move(stream))->accept(std::move(request), std::move(reply));
}

// The template's body is in this source file, so a stream type used from other sources needs its
// instantiation here.
template void start_websocket(TlsStream, beast::flat_buffer, http::request<http::string_body>, Response);
template void start_websocket(PlainStream, beast::flat_buffer, http::request<http::string_body>, Response);

}  // namespace core::net::detail
