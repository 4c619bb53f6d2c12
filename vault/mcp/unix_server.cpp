/*
 * Listens on a local stream socket and gives each accepted peer a Connection that reads one
 * request, hands it to the shared handler, writes the reply and closes. Impl keeps the acceptor
 * and its retry timer on one strand, and each Connection has a strand of its own, so slow peers
 * don't hold up accepting. Pending callbacks hold shared pointers to their object, which lives
 * exactly as long as something is still due to call it. UnixServer is the outer handle: start
 * binds and posts the first accept, stop posts the close.
 */
#include "vault/mcp/unix_server.hpp"

#include <unistd.h>

#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>

#include "core/base/local_socket.hpp"
#include "core/net/runtime_impl.hpp"
#include "vault/mcp/protocol.hpp"

namespace lockmere::mcp {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Strand = asio::strand<asio::io_context::executor_type>;

// Must be owned by a shared_ptr before start() runs, since shared_from_this() needs an owner. If a
// handler drops its replier uncalled, the last reference goes and the socket closes without a
// reply.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Socket socket, Strand strand, std::shared_ptr<const RequestHandler> handler, ReadLimits limits)
      : socket_(std::move(socket)), strand_(std::move(strand)), timer_(strand_), handler_(std::move(handler)),
        limits_(limits) {}

  void start() {
    // Checked before the timer and the first read, so a refused peer's bytes never reach the
    // handler.
    if (!core::local_socket::peer_is_same_user(socket_.native_handle())) {
      write(Reply::failure("Permission denied: the peer runs as another user").text());
      return;
    }
    // One deadline for the whole request, not per chunk: a peer that trickles bytes can't extend
    // it. The timer was built on strand_, so its callback can't overlap on_read.
    timer_.expires_after(limits_.time);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->done_reading_) return;
      self->timed_out_ = true;
      boost::system::error_code ignored;
      self->socket_.cancel(ignored);
    });
    read();
  }

 private:
  void read() {
    socket_.async_read_some(asio::buffer(chunk_), asio::bind_executor(strand_, [self = shared_from_this()](
                                                                                  boost::system::error_code ec,
                                                                                  std::size_t n) {
                              self->on_read(ec, n);
                            }));
  }

  void on_read(boost::system::error_code ec, std::size_t n) {
    // Comes before the check of ec: the timer's cancel makes the read fail with operation_aborted,
    // which would otherwise close without telling the peer why.
    if (timed_out_) return finish_reading(core::fail("request not complete within " + std::to_string(limits_.time.count()) + " ms"));
    if (ec && ec != asio::error::eof) return close();  // a failed read gets no reply
    // End of input also ends a request the scanner still finds incomplete; the handler gets those
    // bytes as they are.
    if (n == 0 || ec == asio::error::eof) {
      if (request_.empty()) return close();  // closed before sending anything
      return finish_reading(std::move(request_));
    }
    // Tested before appending, so request_ never outgrows the limit. With the default 1048576
    // bytes, sixteen full chunks of 65536 fit exactly and one byte more is refused.
    if (request_.size() + n > limits_.max_bytes)
      return finish_reading(core::fail("request larger than " + std::to_string(limits_.max_bytes) + " bytes"));
    request_.append(chunk_.data(), n);
    // The scanner gets just the new bytes and carries its state from chunk to chunk.
    scanner_.feed({chunk_.data(), n});
    if (scanner_.complete()) return finish_reading(std::move(request_));
    read();
  }

  void finish_reading(core::Result<std::string> request) {
    // Set before the cancel because the timer's callback may already be queued with no error; the
    // flag then keeps it from cancelling the reply's write.
    done_reading_ = true;
    timer_.cancel();
    (*handler_)(std::move(request), [self = shared_from_this()](std::string reply) {
      // The replier may run on any thread, so the write is posted to the strand.
      asio::post(self->strand_, [self, reply = std::move(reply)]() mutable { self->write(std::move(reply)); });
    });
  }

  void write(std::string reply) {
    // The buffer only points at the text, so the member has to hold it until the write completes.
    reply_ = std::move(reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      asio::bind_executor(strand_, [self = shared_from_this()](boost::system::error_code, std::size_t) {
                        self->close();  // a failed write is not reported
                      }));
  }

  void close() {
    boost::system::error_code ignored;
    socket_.shutdown(Socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  Socket socket_;
  Strand strand_;
  asio::steady_timer timer_;
  std::shared_ptr<const RequestHandler> handler_;
  ReadLimits limits_;
  std::array<char, 65536> chunk_{};
  std::string request_;
  std::string reply_;
  CompletenessScanner scanner_;
  bool timed_out_ = false;
  bool done_reading_ = false;
};

}  // namespace

struct UnixServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, RequestHandler h, Options o)
      : io(io), acceptor(asio::make_strand(io)), retry(acceptor.get_executor()),
        handler(std::make_shared<const RequestHandler>(std::move(h))), options(std::move(o)) {}

  void accept() {
    // Passing io gives the new socket the plain context as its executor, not the acceptor's
    // strand.
    acceptor.async_accept(io, [self = shared_from_this()](boost::system::error_code ec, Socket socket) {
      // The is_open() test also ends the loop when stop() closed the acceptor after this callback,
      // or a retry, was already queued.
      if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
      if (ec) {
        log_line(self->options.accept_error_prefix + ": " + ec.message());
        // A lasting error, such as running out of descriptors, would fail again at once and spin
        // without this pause.
        self->retry.expires_after(std::chrono::seconds(1));
        self->retry.async_wait([self](boost::system::error_code wait) {
          if (!wait) self->accept();
        });
        return;
      }
      std::make_shared<Connection>(std::move(socket), asio::make_strand(self->io), self->handler,
                                   self->options.limits)
          ->start();
      self->accept();
    });
  }

  asio::io_context& io;
  asio::local::stream_protocol::acceptor acceptor;
  asio::steady_timer retry;
  std::shared_ptr<const RequestHandler> handler;
  Options options;
};

core::Result<UnixServer> UnixServer::start(core::net::Runtime& runtime, const std::filesystem::path& path,
                                           RequestHandler handler, Options options) {
  auto impl = std::make_shared<Impl>(runtime.impl().io, std::move(handler), std::move(options));
  std::error_code removed;
  // bind fails on a path that already exists, even if no process listens there any more.
  std::filesystem::remove(path, removed);  // a stale socket, or nothing: either way ignored

  boost::system::error_code ec;
  impl->acceptor.open(asio::local::stream_protocol(), ec);
  if (!ec) {
    // Owner-only from the first moment: the file is created by bind, under this mask.
    core::local_socket::bind_owner_only(
        [&] { impl->acceptor.bind(asio::local::stream_protocol::endpoint(path.string()), ec); });
  }
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return core::fail(ec.message());
  // From here on the acceptor is touched only on its strand.
  asio::post(impl->acceptor.get_executor(), [impl] { impl->accept(); });
  return UnixServer(std::move(impl));
}

UnixServer::UnixServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
UnixServer::UnixServer(UnixServer&&) noexcept = default;
UnixServer& UnixServer::operator=(UnixServer&&) noexcept = default;
UnixServer::~UnixServer() { stop(); }

// Returns before the acceptor is closed, and a second call or one on a moved-from server does
// nothing. The socket file stays on disk until the next start removes it.
void UnixServer::stop() {
  if (!impl_) return;
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->retry.cancel();
  });
  impl_.reset();
}

void log_line(const std::string& line) {
  // Built whole and written in one call, so lines from several threads don't mix.
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace lockmere::mcp
