// Holds connections open on a TLS port the way a hostile client would: IDLE
// connections that finish the handshake and send nothing, and HALF that
// send half a request header. Prints "held <n>" once they are open and keeps
// them until killed.
//
// usage: hold_connections PORT IDLE HALF

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/testing/raw_peer.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: hold_connections PORT IDLE HALF\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int idle = std::atoi(argv[2]), half = std::atoi(argv[3]);
  std::vector<std::unique_ptr<core::testing::RawPeer>> held;
  for (int i = 0; i < idle + half; ++i) {
    auto peer = std::make_unique<core::testing::RawPeer>(port, true);
    if (!peer->ready()) break;
    if (i >= idle && !peer->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")) break;
    held.push_back(std::move(peer));
  }
  std::printf("held %zu\n", held.size());
  std::fflush(stdout);
  for (;;) ::pause();
}
