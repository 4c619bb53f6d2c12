#pragma once
// The WebSocket session for either stream type, for the server sources only:
// each stream type is instantiated in its own source file
// (websocket_session_tls.cpp, websocket_session_plain.cpp) so the two heavy
// halves compile in parallel.

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/net/connection.hpp"
#include "core/net/shared_write_stream.hpp"
#include "core/net/websocket.hpp"
#include "core/net/websocket_session.hpp"

namespace core::net::detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;

// Frames queued while one is written leave together, as many as these allow
// (a frame larger than the bytes goes alone). The bytes are one TLS record's
// worth, and bound how long the answer to a peer's close can wait behind the
// batch in flight.
inline constexpr std::size_t kBatchFrames = 256;
inline constexpr std::size_t kBatchBytes = std::size_t{16} << 10;

// A batch as the bytes written: each frame's header, then its payload. Two
// or more frames are copied into one buffer, so that they leave as one
// record and one system call (a write takes only the first few buffers of a
// list); a frame alone keeps its payload where it is.
struct FrameBatch {
  static constexpr std::size_t kMaxHeader = 10;
  unsigned char header[kMaxHeader];
  std::string joined;
  std::vector<asio::const_buffer> buffers;

  void add_alone(bool binary, const std::string& payload) {
    std::size_t n = encode_header(header, binary, payload.size());
    buffers = {asio::buffer(header, n), asio::buffer(payload)};
  }
  void add_joined(bool binary, const std::string& payload) {
    unsigned char h[kMaxHeader];
    joined.append(reinterpret_cast<const char*>(h), encode_header(h, binary, payload.size()));
    joined.append(payload);
  }
  void finish_joined() { buffers = {asio::buffer(joined)}; }

  // `size` bytes as the header of one final, unmasked frame (a server's).
  static std::size_t encode_header(unsigned char* h, bool binary, std::uint64_t size) {
    std::size_t n = 0;
    h[n++] = binary ? 0x82 : 0x81;
    if (size < 126) {
      h[n++] = static_cast<unsigned char>(size);
    } else {
      const int bytes = size <= 0xffff ? 2 : 8;
      h[n++] = bytes == 2 ? 126 : 127;
      for (int i = bytes - 1; i >= 0; --i) h[n++] = static_cast<unsigned char>(size >> (8 * i));
    }
    return n;
  }
};

// All socket work runs on the connection's thread; the public calls post to it.
template <class Stream>
class WsSession final : public WebSocket, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream stream, ConnectionSlot slot, std::string peer)
      : ws_(SharedWriteStream<Stream>(std::move(stream))), slot_(std::move(slot)), peer_(std::move(peer)) {}

  void accept(http::request<http::string_body> request, Response reply) {
    const ServerLimits& limits = slot_.ctx().limits;
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = limits.handshake;
    // A peer that sends nothing for half the time is pinged; one that still
    // sends nothing (not even the pong) by the end is closed.
    timeout.idle_timeout = limits.websocket_idle;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(limits.websocket_message_max);
    ws_.set_option(websocket::stream_base::decorator([headers = reply.headers](websocket::response_type& res) {
      for (const auto& f : headers) res.insert(f.name, f.value);
    }));
    // The peer's close is answered as soon as the batch being written is
    // out, not after everything still queued.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::close) stop_sending();
    });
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

  using WebSocket::send_binary;
  using WebSocket::send_text;
  void send_text(SharedText text, std::function<void(bool)> done) override {
    queue({std::move(text)}, false, std::move(done));
  }
  void send_texts(std::vector<SharedText> texts, std::function<void(bool)> done) override {
    queue(std::move(texts), false, std::move(done));
  }
  void send_binary(std::string data, std::function<void(bool)> done) override {
    queue({std::make_shared<const std::string>(std::move(data))}, true, std::move(done));
  }

  // Messages queued together are written together. On the connection's
  // own thread, with nothing still on its way over from another, they are
  // queued (and a write started) at once: a frame broadcast from there goes
  // out without a turn through the context's queue. Elsewhere one post
  // takes the lot, behind the earlier ones, so the order holds either way.
  void queue(std::vector<SharedText> data, bool binary, std::function<void(bool)> done) {
    auto executor = ws_.get_executor();
    const auto* own = executor.template target<asio::io_context::executor_type>();
    if (own && own->running_in_this_thread() && posted_.load(std::memory_order_acquire) == 0)
      return enqueue(std::move(data), binary, std::move(done));
    posted_.fetch_add(1, std::memory_order_acq_rel);
    asio::post(executor, [self = this->shared_from_this(), data = std::move(data), binary,
                          done = std::move(done)]() mutable {
      self->posted_.fetch_sub(1, std::memory_order_acq_rel);
      self->enqueue(std::move(data), binary, std::move(done));
    });
  }

  void close() override { close(websocket::close_code::normal); }
  void close(std::uint16_t code) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), code] {
      if (self->close_requested_ || self->stopped_sending_) return;
      self->close_requested_ = true;
      self->close_code_ = code;
      if (!self->writing_) self->send_close();
    });
  }

  // Without a delay, on the connection's own thread, the work runs at once:
  // a /stream frame of an event committed there goes out before the
  // event's answer instead of after it.
  void defer(std::chrono::microseconds delay, std::function<void()> work) override {
    if (delay <= std::chrono::microseconds::zero()) {
      const auto* own = ws_.get_executor().template target<asio::io_context::executor_type>();
      if (own && own->running_in_this_thread()) return work();
      asio::post(ws_.get_executor(), std::move(work));
      return;
    }
    auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), delay);
    timer->async_wait([timer, work = std::move(work)](beast::error_code) { work(); });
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
  // On the connection's thread. `done` is never called before queue() returns.
  void enqueue(std::vector<SharedText> data, bool binary, std::function<void(bool)> done) {
    if (close_requested_ || stopped_sending_ || data.empty()) {
      asio::post(ws_.get_executor(), [done = std::move(done)] { report(done, false); });
      return;
    }
    for (std::size_t i = 0; i < data.size(); ++i)
      queue_.push_back({std::move(data[i]), binary, i + 1 == data.size() ? std::move(done) : nullptr});
    if (!writing_) write_next();
  }

  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec == beast::error::timeout) slot_.ctx().timed_out(Notice::websocket_idle, peer_);
    if (ec) return end();
    std::string data = beast::buffers_to_string(buffer_.data());
    // A connection that is mostly idle keeps no room for its largest message.
    buffer_.clear();
    buffer_.shrink_to_fit();
    std::function<void(std::string_view, bool)> callback;
    {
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

  // Writes the front of the queue as one batch, as frames of our own: Beast
  // writes its control frames between batches.
  void write_next() {
    if (stopped_sending_) return;
    if (queue_.empty()) {
      if (close_requested_) send_close();
      return;
    }
    writing_ = true;
    batch_ = 1;
    std::size_t bytes = queue_.front().data->size();
    while (batch_ < queue_.size() && batch_ < kBatchFrames && bytes + queue_[batch_].data->size() <= kBatchBytes)
      bytes += queue_[batch_++].data->size();
    auto batch = std::make_shared<FrameBatch>();
    if (batch_ == 1) {
      batch->add_alone(queue_.front().binary, *queue_.front().data);
    } else {
      batch->joined.reserve(bytes + batch_ * FrameBatch::kMaxHeader);
      for (std::size_t i = 0; i < batch_; ++i) batch->add_joined(queue_[i].binary, *queue_[i].data);
      batch->finish_joined();
    }
    // The batch stays at the front of the queue until it is written: whatever
    // ends or drops the queue meanwhile keeps it.
    ws_.next_layer().write_all(batch->buffers, [self = this->shared_from_this(), batch](beast::error_code ec) {
      self->finish_batch(!ec);
    });
  }

  void finish_batch(bool ok) {
    writing_ = false;
    std::deque<Outgoing> batch;
    for (std::size_t i = 0; i < batch_; ++i) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    batch_ = 0;
    // A report may queue the next message at once, and so start its write.
    if (!ok) stopped_sending_ = true;
    for (auto& o : batch) report(o.done, ok);
    if (!ok) return end();
    if (!writing_) write_next();
  }

  // Nothing after the batch being written goes out: the rest of the queue
  // is reported as not sent.
  void stop_sending() {
    stopped_sending_ = true;
    const std::size_t in_flight = writing_ ? batch_ : 0;
    std::deque<Outgoing> dropped;
    while (queue_.size() > in_flight) {
      dropped.push_front(std::move(queue_.back()));
      queue_.pop_back();
    }
    for (auto& o : dropped) report(o.done, false);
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
    stop_sending();
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      callback = std::move(on_close_);
      // The callbacks may hold this session; letting go of them breaks the cycle.
      on_close_ = nullptr;
      on_message_ = nullptr;
    }
    close_and_report(ws_, callback);
  }

  struct Outgoing {
    SharedText data;
    bool binary = false;
    std::function<void(bool)> done;
  };

  static void report(const std::function<void(bool)>& done, bool sent) {
    if (!done) return;
    try {
      done(sent);
    } catch (...) {
    }
  }

  websocket::stream<SharedWriteStream<Stream>> ws_;
  ConnectionSlot slot_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  bool writing_ = false;  // the front `batch_` frames of the queue are being written
  std::size_t batch_ = 0;
  bool close_requested_ = false;
  bool stopped_sending_ = false;  // the peer's close arrived, or the session ended
  std::uint16_t close_code_ = websocket::close_code::normal;
  bool ended_ = false;
  std::atomic<std::size_t> posted_{0};  // queue() calls on their way over from other threads
  std::mutex mutex_;
  std::function<void(std::string_view, bool)> on_message_;
  std::function<void()> on_close_;
};

template <class Stream>
void start_websocket(Stream stream, beast::flat_buffer, http::request<http::string_body> request, Response reply,
                     ConnectionSlot slot) {
  std::string peer = peer_of(beast::get_lowest_layer(stream).socket());
  std::make_shared<WsSession<Stream>>(std::move(stream), std::move(slot), std::move(peer))
      ->accept(std::move(request), std::move(reply));
}

}  // namespace core::net::detail
