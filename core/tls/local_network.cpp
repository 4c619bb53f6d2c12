#include "core/tls/local_network.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "core/base/unique_fd.hpp"

namespace core::tls {
namespace {

// Any address reached through the default route picks the same local address.
// A documentation address (RFC 5737): connecting a UDP socket sends nothing,
// and even a stray packet would go to no real host.
constexpr const char* kRouteProbeAddress = "192.0.2.1";

sockaddr_in ipv4(const char* address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &sa.sin_addr);
  return sa;
}

}  // namespace

std::optional<std::string> local_mdns_hostname() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
  std::string host(name.data());
  host = host.substr(0, host.find('.'));
  if (host.empty()) return std::nullopt;
  return host + ".local";
}

std::optional<std::string> local_ip() {
  const UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return std::nullopt;
  sockaddr_in any = ipv4("0.0.0.0", 0);
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  sockaddr_in probe = ipv4(kRouteProbeAddress, 80);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&probe), sizeof probe) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return std::nullopt;
  // A route without a usable source address leaves it unspecified: no address either.
  if (local.sin_addr.s_addr == htonl(INADDR_ANY)) return std::nullopt;
  std::array<char, INET_ADDRSTRLEN> text{};
  if (::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size()) == nullptr) return std::nullopt;
  std::string address(text.data());
  if (address == "127.0.0.1") return std::nullopt;
  return address;
}

}  // namespace core::tls
