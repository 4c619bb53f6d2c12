#pragma once
// A hub served in-process on free loopback ports, with clients that trust its
// certificate, for tests of its routes.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/net/client.hpp"
#include "core/net/ws_client.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/server/server.hpp"

namespace pellmoor::server::testing {

inline HostLookups no_lookups() {
  return {[] { return std::optional<std::string>(); }, [] { return std::optional<std::string>(); }};
}

// Text frames received on one /stream connection.
class StreamFrames {
 public:
  void add(std::string frame) {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
    cv_.notify_all();
  }
  // The first `n` frames, once they have arrived (fewer after 5 s).
  std::vector<std::string> wait(std::size_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return frames_.size() >= n; });
    return {frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(std::min(n, frames_.size()))};
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> frames_;
};

class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = TlsConfig::load_or_create(dir, no_lookups());
    ASSERT_TRUE(loaded) << loaded.error().chain();
    tls = *loaded;
    runtime = std::make_unique<core::net::Runtime>(2);
    ports = start(*runtime, dir, tls, {"127.0.0.1", 0, 0, 0}, outgoing_limit);
    ASSERT_NE(ports.api, 0);
    auto c = core::net::HttpClient::create(core::net::Trust::pinned(tls.cert_pem));
    ASSERT_TRUE(c);
    client.emplace(std::move(*c));
  }
  void TearDown() override { runtime->stop(); }

  // The hub started over on the files as they are, as after a relaunch.
  void restart() {
    runtime.reset();
    runtime = std::make_unique<core::net::Runtime>(2);
    ports = start(*runtime, dir, tls, {"127.0.0.1", 0, 0, 0}, outgoing_limit);
    ASSERT_NE(ports.api, 0);
  }

  std::string url(std::string_view path, std::uint16_t port = 0) const {
    return "https://127.0.0.1:" + std::to_string(port ? port : ports.api) + std::string(path);
  }

  // One request to the events API; `body` is sent as JSON when not empty.
  core::net::HttpResponse call(std::string method, std::string_view path, std::string body = "",
                               bool with_token = true) {
    core::net::HttpRequest req;
    req.method = std::move(method);
    req.url = url(path);
    if (with_token) req.bearer(tls.token);
    if (!body.empty()) {
      req.header("Content-Type", "application/json");
      req.body = std::move(body);
    }
    auto r = client->send(req);
    EXPECT_TRUE(r) << (r ? "" : r.error().chain());
    return r ? *r : core::net::HttpResponse{};
  }

  // A /stream client whose text frames land in `frames`.
  core::net::WsConnectResult open_stream(StreamFrames& frames, bool with_token = true) {
    core::net::WsRequest req;
    req.url = "wss://127.0.0.1:" + std::to_string(ports.api) + "/stream";
    req.trust = core::net::Trust::pinned(tls.cert_pem);
    if (with_token) req.headers.emplace_back("Authorization", "Bearer " + tls.token);
    core::net::WsHandlers handlers;
    handlers.on_message = [&frames](std::string m) { frames.add(std::move(m)); };
    return core::net::WsClient::connect(std::move(req), std::move(handlers));
  }

  core::testing::IsolatedEnv env;
  std::filesystem::path dir = env.data_home() / "pellmoor";
  TlsConfig tls;
  std::unique_ptr<core::net::Runtime> runtime;
  ServerPorts ports;
  std::optional<core::net::HttpClient> client;
  // The hub's limit on calls to outside servers, set before SetUp.
  std::chrono::milliseconds outgoing_limit = kOutgoingTimeout;
};

}  // namespace pellmoor::server::testing
