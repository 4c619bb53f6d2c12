// Serves mcp.sock from a fresh vault in argv[1], unlocked, holding one
// AI-accessible secret "bench" (field "password" = argv[2]), until standard
// input closes. Prints "ready" once the socket accepts.

#include <iostream>
#include <string>

#include "core/net/runtime.hpp"
#include "vault/mcp/mcp_socket.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lockmere_mcp_host <vault dir> <secret value>\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  auto manager = lockmere::VaultManager::open(dir);
  if (!manager) {
    std::cerr << manager.error().display() << "\n";
    return 1;
  }
  auto vault = std::make_shared<lockmere::SharedVault>(std::move(*manager));
  {
    auto v = vault->lock();
    if (auto ok = v->unlock("bench password"); !ok) return 1;
    if (auto ok = v->add_secret({.name = "bench", .kind = lockmere::SecretKind::Password,
                                 .fields = {{"password", argv[2]}}, .ai_accessible = true});
        !ok)
      return 1;
  }
  core::net::Runtime runtime(2);
  auto server = lockmere::mcp::start_mcp_socket_server(runtime, dir / "mcp.sock", vault);
  if (!server) return 1;
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  server->stop();
  runtime.stop();
  return 0;
}
