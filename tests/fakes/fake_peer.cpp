/*
 * Runs a real listener whose single layer sends each request, once its body is complete, to serve,
 * which records it and looks it up in the route table. Immediate answers leave from there; delayed
 * ones go into pending_, which the timer thread empties as they fall due. One mutex guards
 * received_, pending_ and stopping_, and one condition variable wakes both the timer and tests
 * blocked in wait_for. The routes are fixed before either thread source starts, so they are read
 * without the lock.
 */
#include "tests/fakes/fake_peer.hpp"

#include <algorithm>

#include "core/net/listener.hpp"
#include "tests/fakes/loopback_identity.hpp"

namespace fakes {

using core::net::Request;
using core::net::Responder;
using core::net::Response;

core::Result<std::unique_ptr<FakePeer>> FakePeer::start(std::vector<FakeRoute> routes, Scheme scheme,
                                                        std::uint16_t port) {
  // On the heap from the start, so the raw pointers held by the layer and the timer stay valid
  // when the unique_ptr is returned.
  std::unique_ptr<FakePeer> peer(new FakePeer());
  peer->routes_ = std::move(routes);
  peer->scheme_ = scheme;
  std::shared_ptr<SSL_CTX> tls;
  if (scheme == Scheme::https) {
    auto made = loopback_tls("fake peer");
    if (!made) return std::unexpected(made.error());
    peer->cert_pem_ = std::move(made->cert_pem);
    tls = std::move(made->context);
  }

  core::net::RouteSet catch_all;
  // No routes: every request takes the unknown-path road through this layer,
  // which answers from the table instead.
  catch_all.layer([raw = peer.get()](Request req, Responder respond, const core::net::Handler&) {
    core::net::with_body(std::move(req), [raw, respond](Request whole) { raw->serve(std::move(whole), respond); });
  });
  auto router = std::make_shared<core::net::Router>();
  router->join(std::move(catch_all));

  peer->runtime_ = std::make_unique<core::net::Runtime>(2);
  peer->timer_ = std::thread([raw = peer.get()] { raw->answer_later(); });
  auto listener = core::net::Listener::start(*peer->runtime_, {.address = "127.0.0.1", .port = port, .label = "fake peer"},
                                             tls, router);
  if (!listener) return std::unexpected(listener.error().context("start fake peer"));
  peer->port_ = listener->port();
  return peer;
}

FakePeer::~FakePeer() {
  {
    // Set under the lock, so the timer cannot check the flag, miss the notification and then sleep
    // on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Not joinable when start failed before the timer was created, as with a TLS error.
  if (timer_.joinable()) timer_.join();
  // Requests still held open are let go (and answered 500) while the runtime still runs.
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
  }
  if (runtime_) runtime_->stop();
}

std::string FakePeer::base_url() const {
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<ReceivedRequest> FakePeer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<ReceivedRequest> FakePeer::wait_for(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return received_.size() >= n; });
  // With n = 3, five received requests give the first three, and two at the time limit give those
  // two.
  return {received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(std::min(n, received_.size()))};
}

void FakePeer::serve(Request request, Responder respond) {
  ReceivedRequest seen{request.method, request.path + (request.query.empty() ? "" : "?" + request.query),
                       request.headers, request.body};
  // The first matching route wins, so a later duplicate of the same method and path is never used.
  auto route = std::find_if(routes_.begin(), routes_.end(), [&](const FakeRoute& r) {
    return r.method == request.method && r.path == request.path;
  });
  Response response = Response::empty(404);
  if (route != routes_.end()) {
    response.status = route->status;
    for (const auto& [name, value] : route->headers) response.headers.add(name, value);
    response.body = route->body;
  }
  const bool later = route != routes_.end() && (route->never_answer || route->delay.count() > 0);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer goes out, so a client holding its reply already finds its request
    // in requests().
    received_.push_back(std::move(seen));
    if (later)
      pending_.push_back({std::chrono::steady_clock::now() + route->delay, respond, response, route->never_answer});
  }
  changed_.notify_all();
  if (!later) respond(std::move(response));
}

// Answers delayed requests when they fall due; never-answered ones wait for the end.
void FakePeer::answer_later() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto now = std::chrono::steady_clock::now();
    // Only an upper bound for an idle wait: with answers due in 200 ms and 50 ms, next becomes the
    // 50 ms one.
    auto next = now + std::chrono::hours(1);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (!it->forever && it->due <= now) {
        (*it->respond)(std::move(it->response));
        it = pending_.erase(it);
        continue;
      }
      if (!it->forever) next = std::min(next, it->due);
      ++it;
    }
    // Releases the lock while waiting; an early wake-up only causes another scan.
    changed_.wait_until(lock, next);
  }
}

}  // namespace fakes
