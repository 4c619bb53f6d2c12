#include "core/net/byte_stream_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <deque>
#include <mutex>

#include "core/net/byte_stream.hpp"

namespace core::net::detail {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

// What one write takes of the queue at most: pieces queued while one write
// is on its way leave together, in one system call, up to this much.
constexpr std::size_t kJoinBytes = std::size_t{1} << 20;

std::string head_of(const Response& reply, unsigned minor_version) {
  std::string head = "HTTP/1." + std::to_string(minor_version) + " " + std::to_string(reply.status) + " " +
                     std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) + "\r\n";
  for (const auto& f : reply.headers) {
    if (iequals(f.name, "content-length") || iequals(f.name, "transfer-encoding") || iequals(f.name, "connection"))
      continue;
    head += f.name + ": " + f.value + "\r\n";
  }
  // The body ends where the connection does.
  head += "Connection: close\r\n\r\n";
  return head;
}

// All socket work runs on the connection's thread; the public calls post to it.
template <class Stream>
class ByteStreamSession final : public ByteStream, public std::enable_shared_from_this<ByteStreamSession<Stream>> {
 public:
  ByteStreamSession(Stream stream, ConnectionSlot slot) : stream_(std::move(stream)), slot_(std::move(slot)) {}

  // On the connection's thread: the header is queued first, so whatever the
  // route sends from the hand-over on comes after it.
  void start(Response reply, unsigned minor_version) {
    queue_.push_back(head_of(reply, minor_version));
    try {
      reply.stream(this->shared_from_this());
    } catch (...) {
      return end();
    }
    write_next();
    read();
  }

  void send(std::string bytes) override {
    if (bytes.empty()) return;
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), bytes = std::move(bytes)]() mutable {
      if (self->ended_ || self->close_requested_) return;
      self->queue_.push_back(std::move(bytes));
      if (!self->writing_) self->write_next();
    });
  }

  void close() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
      // Once is enough: a second shutdown of a TLS stream under way is not allowed.
      if (self->close_requested_) return;
      self->close_requested_ = true;
      if (!self->writing_) self->write_next();
    });
  }

  void on_close(std::function<void()> callback) override {
    std::lock_guard lock(mutex_);
    on_close_ = std::move(callback);
  }

 private:
  void write_next() {
    if (ended_) return;
    if (queue_.empty()) {
      if (close_requested_) shut_down();
      return;
    }
    writing_ = true;
    out_ = std::move(queue_.front());
    queue_.pop_front();
    while (!queue_.empty() && out_.size() + queue_.front().size() <= kJoinBytes) {
      out_ += queue_.front();
      queue_.pop_front();
    }
    asio::async_write(stream_, asio::buffer(out_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      self->out_.clear();
      if (ec) return self->end();
      self->write_next();
    });
  }

  // The client sends nothing more; what it does send is dropped, and its
  // end (or a broken connection) ends the stream.
  void read() {
    stream_.async_read_some(asio::buffer(scratch_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->end();
      self->read();
    });
  }

  // A client that never answers TLS's close_notify is let go after the grace.
  void shut_down() {
    shut_down_sending(stream_, [self = this->shared_from_this()] { self->end(); });
  }

  void end() {
    if (ended_) return;
    ended_ = true;
    queue_.clear();
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      callback = std::move(on_close_);
      on_close_ = nullptr;
    }
    close_and_report(stream_, callback);
  }

  Stream stream_;
  ConnectionSlot slot_;
  std::deque<std::string> queue_;
  std::string out_;  // the bytes being written
  std::array<char, 4096> scratch_{};
  bool writing_ = false;
  bool close_requested_ = false;
  bool ended_ = false;
  std::mutex mutex_;
  std::function<void()> on_close_;
};

}  // namespace

template <class Stream>
void start_byte_stream(Stream stream, Response reply, unsigned minor_version, ConnectionSlot slot) {
  beast::get_lowest_layer(stream).expires_never();
  auto session = std::make_shared<ByteStreamSession<Stream>>(std::move(stream), std::move(slot));
  session->start(std::move(reply), minor_version);
}

template void start_byte_stream(TlsStream, Response, unsigned, ConnectionSlot);
template void start_byte_stream(PlainStream, Response, unsigned, ConnectionSlot);

}  // namespace core::net::detail
