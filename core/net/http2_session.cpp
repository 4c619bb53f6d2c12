/*
 * Serves HTTP/2 on one decrypted connection by moving bytes between the TLS stream and an nghttp2
 * session. What read() receives goes through feed(), whose nghttp2 callbacks build a request per
 * stream, route it on its header and gather its body; replies are queued in nghttp2 and sent by
 * flush(). Answers and body requests may come from other threads, so they are posted to the
 * stream's executor, where the stream table and the count of buffered bytes are worked on. A
 * watchdog timer ends a connection that makes no progress.
 */
#include "core/net/http2_session.hpp"

#include <nghttp2/nghttp2.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "core/net/request_reading.hpp"

namespace core::net::detail {

namespace beast = boost::beast;
namespace asio = boost::asio;

namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;

Http2Session& session_of(void* user_data) { return *static_cast<Http2Session*>(user_data); }

std::string_view view(const std::uint8_t* data, std::size_t len) {
  return {reinterpret_cast<const char*>(data), len};
}

bool is_request(const nghttp2_frame* frame) {
  return frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST;
}

int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  if (is_request(frame)) session_of(user_data).begin_stream(frame->hd.stream_id);
  return 0;
}

int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t namelen,
              const std::uint8_t* value, std::size_t valuelen, std::uint8_t, void* user_data) {
  if (!is_request(frame)) return 0;
  auto* s = session_of(user_data).find(frame->hd.stream_id);
  if (s == nullptr) return 0;
  // Counted as the SETTINGS_MAX_HEADER_LIST_SIZE we announce counts them;
  // past it the stream is reset.
  s->header_bytes += namelen + valuelen + 32;
  if (s->header_bytes > kHeaderLimit) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
  std::string_view n = view(name, namelen), v = view(value, valuelen);
  Request& req = s->request;
  if (n == ":method") {
    req.method = v;
  } else if (n == ":path") {
    auto q = v.find('?');
    req.path = v.substr(0, q);
    if (q != std::string_view::npos) req.query = v.substr(q + 1);
  } else if (n == ":authority") {
    req.headers.add("host", std::string(v));
  } else if (!n.starts_with(':')) {
    if (n == "content-length") {
      std::uint64_t length = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), length);
      // The whole value must parse: "12" declares 12 bytes, while "12a" or a number too big for 64
      // bits declares nothing, and the body is then judged only by what arrives.
      if (ec == std::errc() && end == v.data() + v.size()) s->declared = length;
    }
    req.headers.add(std::string(n), std::string(v));
  }
  return 0;
}

int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
  session_of(user_data).on_request_frame(frame->hd.stream_id, (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0);
  return 0;
}

int on_frame_send(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
      (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0)
    session_of(user_data).on_reply_sent(frame->hd.stream_id);
  return 0;
}

int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t len,
                  void* user_data) {
  session_of(user_data).on_body_bytes(id, view(data, len));
  return 0;
}

int on_stream_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user_data) {
  session_of(user_data).end_stream(id);
  return 0;
}

ssize_t read_reply(nghttp2_session*, std::int32_t id, std::uint8_t* buf, std::size_t length, std::uint32_t* flags,
                   nghttp2_data_source*, void* user_data) {
  auto* s = session_of(user_data).find(id);
  if (s == nullptr) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
  // With 16,384 bytes of room per call, a 40,000-byte body goes out as 16,384, 16,384 and 7,232,
  // and the last call sets EOF, which ends the stream.
  std::size_t n = std::min(length, s->reply_body.size() - s->sent);
  std::memcpy(buf, s->reply_body.data() + s->sent, n);
  s->sent += n;
  if (s->sent == s->reply_body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

bool connection_specific(std::string_view name) {
  return iequals(name, "connection") || iequals(name, "keep-alive") || iequals(name, "transfer-encoding") ||
         iequals(name, "upgrade") || iequals(name, "proxy-connection");
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Borrows both strings. With no flag set, nghttp2 copies them on submit and does not write through
// the pointers, so they need to live only until the submit call returns.
nghttp2_nv header(const std::string& name, const std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
          NGHTTP2_NV_FLAG_NONE};
}

// Asks the session for one stream's body; the session may be gone by then.
class PendingHttp2Body final : public PendingBody {
 public:
  PendingHttp2Body(std::weak_ptr<Http2Session> session, std::int32_t id) : session_(std::move(session)), id_(id) {}
  // The stream's body is buffered as it arrives: under kBodyLimit until its
  // route asks for it, then under the route's limit.
  void read(std::size_t limit, std::function<void(std::string, bool)> done) override {
    if (auto session = session_.lock()) session->want_body(id_, limit, std::move(done));
  }

 private:
  std::weak_ptr<Http2Session> session_;
  std::int32_t id_;
};

}  // namespace

Http2Session::Http2Session(TlsStream stream, beast::flat_buffer buffer, ConnectionSlot slot, std::string peer)
    : stream_(std::move(stream)),
      in_(std::move(buffer)),
      slot_(std::move(slot)),
      peer_(std::move(peer)),
      watchdog_(stream_.get_executor()) {}

Http2Session::~Http2Session() {
  if (session_ != nullptr) nghttp2_session_del(session_);
}

Http2Session::Stream* Http2Session::find(std::int32_t id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : &it->second;
}

void Http2Session::begin_stream(std::int32_t id) { streams_[id].request.peer = peer_; }

void Http2Session::end_stream(std::int32_t id) {
  auto it = streams_.find(id);
  if (it == streams_.end()) return;
  // buffered_ counts the body bytes held by all streams together; without this, a stream reset
  // halfway through its upload would use up the connection's allowance for good.
  buffered_ -= it->second.body.size();
  streams_.erase(it);
}

void Http2Session::run() {
  // The watchdog below keeps the time limits; the stream keeps none.
  beast::get_lowest_layer(stream_).expires_never();
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame_recv);
  nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, on_frame_send);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
  int rv = nghttp2_session_server_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  if (rv != 0) return end();
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, ctx().limits.http2_max_streams},
                                       {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, kHeaderLimit}};
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, 2);
  // watch() counts from the last progress, so this must come first.
  progress();
  watch();
  // The bytes read to recognise the protocol hold the client's preface and maybe its first frames.
  // They are parsed before waiting on the socket, as the client may send nothing more until it is
  // answered.
  if (!feed()) return end();
  flush();
  read();
}

void Http2Session::read() {
  stream_.async_read_some(in_.prepare(16384), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    if (ec) return self->end();
    self->in_.commit(n);
    if (!self->feed()) return self->end();
    self->flush();
    self->read();
  });
}

bool Http2Session::feed() {
  auto data = in_.data();
  ssize_t rv = nghttp2_session_mem_recv(session_, static_cast<const std::uint8_t*>(data.data()), data.size());
  // nghttp2 takes all the input unless a callback pauses it, and none here does, so the whole
  // buffer can be dropped.
  in_.consume(in_.size());
  return rv >= 0;
}

void Http2Session::flush() {
  // out_ must not change while async_write reads from it, so one write runs at a time; its handler
  // calls flush() again for what was queued meanwhile.
  if (writing_ || ended_) return;
  while (out_.size() < kWriteChunk) {
    const std::uint8_t* chunk = nullptr;
    ssize_t n = nghttp2_session_mem_send(session_, &chunk);
    if (n < 0) return end();
    if (n == 0) break;
    // Copied because nghttp2 keeps the chunk only until the next call.
    out_.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
  }
  if (out_.empty()) {
    if (nghttp2_session_want_read(session_) == 0 && nghttp2_session_want_write(session_) == 0) end();
    return;
  }
  writing_ = true;
  asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    self->out_.clear();
    if (ec) return self->end();
    // Each finished write counts, so a long download goes on past the idle limit as long as no
    // single write takes that long.
    self->progress();
    self->flush();
  });
}

// May be reached several times: closing the socket aborts the pending read and write, whose
// handlers come back here. The nghttp2 session stays until the destructor.
void Http2Session::end() {
  if (ended_) return;
  ended_ = true;
  streams_.clear();
  buffered_ = 0;
  watchdog_.cancel();
  beast::get_lowest_layer(stream_).close();
}

void Http2Session::progress() { last_progress_ = std::chrono::steady_clock::now(); }

// Progress does not touch the timer; the handler checks on waking and waits again if needed. With
// a 60-second limit and the last progress at second 45, it wakes at 60 and sleeps until 105. The
// limit is read afresh then, since the first answer switches it from the header's to the idle one.
void Http2Session::watch() {
  const auto limit = served_one_ ? ctx().limits.idle : ctx().limits.request_header;
  watchdog_.expires_at(last_progress_ + limit);
  watchdog_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->ended_) return;
    const auto now = std::chrono::steady_clock::now();
    // A handler at work is the server's own time, not the client's.
    if (std::any_of(self->streams_.begin(), self->streams_.end(),
                    [](const auto& entry) { return entry.second.handling; }))
      self->last_progress_ = now;
    const auto limit = self->served_one_ ? self->ctx().limits.idle : self->ctx().limits.request_header;
    if (now < self->last_progress_ + limit) return self->watch();
    self->ctx().timed_out(self->served_one_ ? Notice::idle : Notice::request_header, self->peer_);
    self->end();
  });
}

// The first frame to finish on a stream is its request header, which routes it at once; later ones
// matter only for ending the body. If the body ends before its route asks for it, want_body()
// hands it over.
void Http2Session::on_request_frame(std::int32_t id, bool end_stream) {
  Stream* s = find(id);
  if (s == nullptr) return;
  if (end_stream) s->complete = true;
  if (!s->routed) return route(id);
  if (s->complete && s->body_wanted) hand_body(*s);
}

void Http2Session::on_body_bytes(std::int32_t id, std::string_view data) {
  Stream* s = find(id);
  // Nobody will read what comes for an answered stream or past the limit.
  if (s == nullptr || s->answered || s->handling || s->too_large) return;
  // Exactly the limit still passes. Before a route asks, 2,097,000 bytes held plus 200 more make
  // 2,097,200, past the 2,097,152 allowed, and the body is refused.
  if (s->body.size() + data.size() > (s->body_wanted ? s->limit : kBodyLimit)) return refuse_body(*s);
  // One body its route asked for may pass the connection's cap while no
  // other stream holds any: a large upload goes through as on HTTP/1.1.
  const bool alone = s->body_wanted && s->body.size() == buffered_;
  if (!alone && buffered_ + data.size() > ctx().limits.http2_buffered_max) {
    // The client may send this one again once others are through.
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
    return;
  }
  s->body.append(data);
  buffered_ += data.size();
}

// Before a route has asked, only the mark stays, and want_body() later reports the overrun with an
// empty body. The swap frees the memory, which clear() would keep.
void Http2Session::refuse_body(Stream& s) {
  s.too_large = true;
  buffered_ -= s.body.size();
  std::string().swap(s.body);
  if (s.body_wanted) hand_body(s);
}

void Http2Session::on_reply_sent(std::int32_t id) {
  // The reply is complete while the client still sends a body that nobody
  // reads: tell it to stop.
  Stream* s = find(id);
  if (s != nullptr && !s->complete) nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_NO_ERROR);
}

void Http2Session::route(std::int32_t id) {
  Stream* s = find(id);
  s->routed = true;
  s->head = s->request.method == "HEAD";
  Request req = std::move(s->request);
  if (s->complete || s->too_large) {
    req.body_too_large = s->too_large;
    buffered_ -= s->body.size();
    req.body = std::move(s->body);
    s->handling = true;
    progress();
  } else {
    req.pending_body = std::make_shared<PendingHttp2Body>(weak_from_this(), id);
  }
  Responder respond([self = shared_from_this(), id](Response r) {
    // Posted, not dispatched: a route may answer while nghttp2 is still inside its receive call,
    // and respond() ends in flush(), which nghttp2 does not allow from a callback.
    asio::post(self->stream_.get_executor(), [self, id, r = std::move(r)]() mutable {
      self->respond(id, std::move(r));
    });
  });
  ctx().router->handle(std::move(req), std::move(respond));
}

void Http2Session::want_body(std::int32_t id, std::size_t limit, std::function<void(std::string, bool)> done) {
  asio::post(stream_.get_executor(), [self = shared_from_this(), id, limit, done = std::move(done)]() mutable {
    Stream* s = self->ended_ ? nullptr : self->find(id);
    if (s == nullptr || s->answered || s->handling || s->body_wanted) return;
    // Set before the check below, since refuse_body() calls back only for a body that was asked
    // for. With a limit of 1,000, a declared 5,000 is reported too large at once.
    s->body_wanted = std::move(done);
    s->limit = limit;
    // A declared length past the limit is refused before the rest arrives.
    if (!s->too_large && (s->body.size() > limit || (s->declared && *s->declared > limit))) return self->refuse_body(*s);
    if (s->complete || s->too_large) self->hand_body(*s);
  });
}

void Http2Session::hand_body(Stream& s) {
  // Emptied first, so that the callback runs once even if another frame ends the stream later.
  auto done = std::exchange(s.body_wanted, nullptr);
  buffered_ -= s.body.size();
  std::string body = std::move(s.body);
  // A moved-from string may hold anything, and respond() and end_stream() subtract its size again.
  s.body.clear();
  s.handling = true;
  progress();
  done(std::move(body), s.too_large);
}

void Http2Session::respond(std::int32_t id, Response r) {
  if (r.stream) r = Response::text(505, "a streamed answer needs HTTP/1.1");
  Stream* s = ended_ ? nullptr : find(id);
  if (s == nullptr) return;  // the client reset the stream or left
  s->answered = true;
  s->handling = false;
  // Kept with the stream, so it is released when nghttp2 closes the stream or the connection ends.
  s->until_written = std::move(r.until_written);
  buffered_ -= s->body.size();
  std::string().swap(s->body);
  served_one_ = true;
  progress();
  std::vector<std::string> texts;
  texts.push_back(":status");
  texts.push_back(std::to_string(r.status));
  for (const auto& f : r.headers) {
    if (connection_specific(f.name) || iequals(f.name, "content-length")) continue;
    texts.push_back(lower(f.name));
    texts.push_back(f.value);
  }
  texts.push_back("content-length");
  texts.push_back(std::to_string(r.body.size()));
  // Built only after the last push_back: the entries point into the strings, and a growing vector
  // would move them.
  std::vector<nghttp2_nv> nva;
  for (std::size_t i = 0; i < texts.size(); i += 2) nva.push_back(header(texts[i], texts[i + 1]));

  // A null provider lets the header frame end the stream. A HEAD reply still carries the length
  // its body would have had.
  if (s->head || r.body.empty()) {
    nghttp2_submit_response(session_, id, nva.data(), nva.size(), nullptr);
  } else {
    // r is gone after this call, while read_reply() may go on copying over many flushes.
    s->reply_body = std::move(r.body);
    nghttp2_data_provider provider{};
    provider.read_callback = read_reply;
    nghttp2_submit_response(session_, id, nva.data(), nva.size(), &provider);
  }
  flush();
}

}  // namespace core::net::detail
