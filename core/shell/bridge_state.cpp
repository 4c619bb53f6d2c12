/*
 * Keeps the tables that the bridge's routes share: a token for each window label, the event
 * sockets and the byte streams, all under one mutex. Tokens are made on first request and then
 * turn a request or first message back into its window. Sockets and streams are listed by window
 * until they are removed or take_all() empties the lists and shuts them for good.
 */
#include "core/shell/bridge_state.hpp"

#include <algorithm>

#include "core/base/json.hpp"
#include "core/crypto/compare.hpp"
#include "core/crypto/random.hpp"
#include "core/net/layers.hpp"

namespace core::shell::bridge {

std::optional<std::string> State::window_for_bearer(const net::HeaderMap& headers) const {
  std::lock_guard lock(mutex_);
  // Every token is compared, each in constant time, so the reply's timing
  // tells nothing about which window, if any, came close.
  std::optional<std::string> found;
  for (const auto& [label, token] : tokens_)
    if (net::bearer_matches(headers, token) && !found) found = label;
  return found;
}

std::optional<std::string> State::window_for_token(std::string_view candidate) const {
  std::lock_guard lock(mutex_);
  std::optional<std::string> found;
  // The comparison stands before !found so that a match doesn't short-circuit the remaining ones.
  for (const auto& [label, token] : tokens_)
    if (crypto::equal_secret(candidate, token) && !found) found = label;
  return found;
}

std::optional<std::string> State::token_for(std::string_view label) {
  std::lock_guard lock(mutex_);
  // Lookup and insert share one lock, so two first callers for a label get the same token. A
  // failed attempt stores nothing, and the next call tries again.
  if (auto it = tokens_.find(label); it != tokens_.end()) return it->second;
  auto token = crypto::new_token();
  if (!token) return std::nullopt;
  tokens_.emplace(std::string(label), *token);
  return *token;
}

void State::subscribe(std::string window, std::shared_ptr<net::WebSocket> socket) {
  std::lock_guard lock(mutex_);
  if (!closed_) subscribers_.push_back({std::move(window), std::move(socket)});
}

void State::unsubscribe(const net::WebSocket* socket) {
  std::lock_guard lock(mutex_);
  // Compares addresses only; a socket that never subscribed matches nothing.
  std::erase_if(subscribers_, [&](const Subscriber& s) { return s.socket.get() == socket; });
}

std::vector<std::shared_ptr<net::WebSocket>> State::subscribers(std::optional<std::string_view> window) const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<net::WebSocket>> out;
  for (const auto& s : subscribers_)
    if (!window || s.window == *window) out.push_back(s.socket);
  // The copies share ownership, so the caller can use the sockets after the lock is released, even
  // if one is unsubscribed meanwhile.
  return out;
}

std::vector<std::shared_ptr<net::WebSocket>> State::subscribers_outside(const std::vector<std::string>& windows) const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<net::WebSocket>> out;
  for (const auto& s : subscribers_)
    if (std::ranges::find(windows, s.window) == windows.end()) out.push_back(s.socket);
  return out;
}

void State::add_stream(std::string window, std::shared_ptr<net::ByteStream> stream) {
  std::lock_guard lock(mutex_);
  if (closed_) return stream->close();
  streams_.push_back({std::move(window), std::move(stream)});
}

void State::remove_stream(const net::ByteStream* stream) {
  std::lock_guard lock(mutex_);
  std::erase_if(streams_, [&](const WindowStream& s) { return s.stream.get() == stream; });
}

std::vector<State::WindowStream> State::streams() const {
  std::lock_guard lock(mutex_);
  return streams_;
}

State::Open State::take_all() {
  std::lock_guard lock(mutex_);
  Open open;
  for (auto& s : subscribers_) open.sockets.push_back(std::move(s.socket));
  for (auto& s : streams_) open.streams.push_back(std::move(s.stream));
  subscribers_.clear();
  streams_.clear();
  // Set under the same lock that empties the lists, so nothing can be added between the two; a
  // second call returns empty lists.
  closed_ = true;
  return open;
}

net::Response error_reply(int status, std::string_view text) {
  return net::Response::json(status, json::compact(json::Json{{"error", text}}));
}

}  // namespace core::shell::bridge
