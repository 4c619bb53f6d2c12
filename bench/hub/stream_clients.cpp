// Holds /stream clients open against a running hub: N TLS WebSocket
// connections with the bearer token. With "read" they take every frame as it
// comes; with "idle" they read only the upgrade reply and then nothing.
// Prints "held <n>" once they are open and keeps them until killed.
//
// usage: stream_clients PORT TOKEN N read|idle

#include <poll.h>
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
  std::vector<pollfd> fds;
  for (auto& p : held) fds.push_back({p->fd(), POLLIN, 0});
  for (;;) {
    if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & POLLIN) {
        // Take all TLS already holds, so that no frame waits for the next poll.
        while (!held[i]->read_some(std::chrono::milliseconds(0)).empty()) {
        }
      } else if (fds[i].revents & (POLLHUP | POLLERR)) {
        fds[i].fd = -1;
      }
  }
}
