// Holds /stream clients open against a running hub: N TLS WebSocket
// connections with the bearer token. With "read" they take every frame as it
// comes; with "idle" they read only the upgrade reply and then nothing.
// Prints "held <n>" once they are open and keeps them until killed.
//
// usage: stream_clients PORT TOKEN N read|idle

#include <sys/epoll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/raw_peer.hpp"

using core::testing::RawPeer;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: stream_clients PORT TOKEN N read|idle\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const std::string auth = std::string("Authorization: Bearer ") + argv[2] + "\r\n";
  const int count = std::atoi(argv[3]);
  const bool reading = std::string(argv[4]) == "read";
  std::vector<std::unique_ptr<RawPeer>> held;
  for (int i = 0; i < count; ++i) {
    auto peer = std::make_unique<RawPeer>(port, true);
    if (!peer->ready() || !peer->send(core::testing::websocket_upgrade("/stream", auth)) ||
        !peer->read_until(" 101 ", std::chrono::seconds(10)))
      break;
    held.push_back(std::move(peer));
  }
  std::printf("held %zu\n", held.size());
  std::fflush(stdout);
  if (!reading)
    for (;;) ::pause();
  // One epoll set for all of them: a client's bytes are read as they come,
  // all there is at once.
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < held.size(); ++i) {
    epoll_event ev{.events = EPOLLIN, .data = {.u64 = i}};
    ::epoll_ctl(ep, EPOLL_CTL_ADD, held[i]->fd(), &ev);
  }
  std::vector<epoll_event> ready(held.size());
  for (;;) {
    const int n = ::epoll_wait(ep, ready.data(), static_cast<int>(ready.size()), 1000);
    for (int k = 0; k < n; ++k) {
      RawPeer& peer = *held[ready[k].data.u64];
      if (peer.drain() < 0) ::epoll_ctl(ep, EPOLL_CTL_DEL, peer.fd(), nullptr);
    }
  }
}
