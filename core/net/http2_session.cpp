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

int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
    session_of(user_data).begin_stream(frame->hd.stream_id);
  return 0;
}

int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t namelen,
              const std::uint8_t* value, std::size_t valuelen, std::uint8_t, void* user_data) {
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  auto* s = session_of(user_data).find(frame->hd.stream_id);
  if (s == nullptr) return 0;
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
      if (ec == std::errc() && end == v.data() + v.size() && length > kBodyLimit) req.body_too_large = true;
    }
    req.headers.add(std::string(n), std::string(v));
  }
  return 0;
}

int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
  auto& session = session_of(user_data);
  const std::int32_t id = frame->hd.stream_id;
  if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
  auto* s = session.find(id);
  if (s == nullptr || s->dispatched) return 0;
  // A declared length past the limit is answered without waiting for the body.
  if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0 || s->request.body_too_large) session.dispatch(id);
  return 0;
}

int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t len,
                  void* user_data) {
  auto& session = session_of(user_data);
  auto* s = session.find(id);
  if (s == nullptr || s->dispatched) return 0;
  if (s->request.body.size() + len > kBodyLimit) {
    s->request.body_too_large = true;
    session.dispatch(id);
    return 0;
  }
  s->request.body.append(reinterpret_cast<const char*>(data), len);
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

nghttp2_nv header(const std::string& name, const std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
          NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

Http2Session::Http2Session(TlsStream stream, beast::flat_buffer buffer, std::shared_ptr<const ServeContext> ctx,
                           std::string peer)
    : stream_(std::move(stream)), in_(std::move(buffer)), ctx_(std::move(ctx)), peer_(std::move(peer)) {}

Http2Session::~Http2Session() {
  if (session_ != nullptr) nghttp2_session_del(session_);
}

Http2Session::Stream* Http2Session::find(std::int32_t id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : &it->second;
}

void Http2Session::begin_stream(std::int32_t id) { streams_[id].request.peer = peer_; }

void Http2Session::run() {
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame_recv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
  int rv = nghttp2_session_server_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  if (rv != 0) return;
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, 1);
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
  in_.consume(in_.size());
  return rv >= 0;
}

void Http2Session::flush() {
  if (writing_ || ended_) return;
  while (out_.size() < kWriteChunk) {
    const std::uint8_t* chunk = nullptr;
    ssize_t n = nghttp2_session_mem_send(session_, &chunk);
    if (n < 0) return end();
    if (n == 0) break;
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
    self->flush();
  });
}

void Http2Session::end() {
  if (ended_) return;
  ended_ = true;
  streams_.clear();
  beast::get_lowest_layer(stream_).close();
}

void Http2Session::dispatch(std::int32_t id) {
  Stream* s = find(id);
  s->dispatched = true;
  s->head = s->request.method == "HEAD";
  Responder respond([self = shared_from_this(), id](Response r) {
    asio::post(self->stream_.get_executor(), [self, id, r = std::move(r)]() mutable {
      self->respond(id, std::move(r));
    });
  });
  ctx_->router->handle(std::move(s->request), std::move(respond));
}

void Http2Session::respond(std::int32_t id, Response r) {
  Stream* s = ended_ ? nullptr : find(id);
  if (s == nullptr) return;  // the client reset the stream or left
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
  std::vector<nghttp2_nv> nva;
  for (std::size_t i = 0; i < texts.size(); i += 2) nva.push_back(header(texts[i], texts[i + 1]));

  if (s->head || r.body.empty()) {
    nghttp2_submit_response(session_, id, nva.data(), nva.size(), nullptr);
  } else {
    s->reply_body = std::move(r.body);
    nghttp2_data_provider provider{};
    provider.read_callback = read_reply;
    nghttp2_submit_response(session_, id, nva.data(), nva.size(), &provider);
  }
  flush();
}

}  // namespace core::net::detail
