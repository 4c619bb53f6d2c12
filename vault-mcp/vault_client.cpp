#include "vault-mcp/vault_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/base/json_reader.hpp"
#include "vault/lib/location.hpp"

namespace lockmere_mcp {
namespace {

using core::json::Json;

std::string system_message(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

using Clock = std::chrono::steady_clock;

// A step that could not finish: the system's text, or none when the time ran out.
using StepError = std::optional<std::string>;

// Every blocking step of the exchange may wait only for what is left of its
// time: the socket's send and receive time-outs are set to that before each
// step (the send time-out also bounds connect on a vault whose backlog is
// full). False once nothing is left, or when the time-outs cannot be set:
// waiting without them could last for ever.
bool limit_step(const Fd& fd, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
  return ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool timed_out(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Connected, or why not: the not-running text, or none when the vault did not
// take the connection in time.
std::expected<void, StepError> connect_to(const Fd& fd, const std::string& path, Clock::time_point deadline) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd.get() < 0 || path.empty() || path.size() >= sizeof addr.sun_path)
    return std::unexpected(std::string(kNotRunning));
  std::memcpy(addr.sun_path, path.data(), path.size());
  while (limit_step(fd, deadline)) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return {};
    if (errno == EINTR) continue;
    if (timed_out(errno)) break;
    return std::unexpected(std::string(kNotRunning));
  }
  return std::unexpected(std::nullopt);
}

std::expected<void, StepError> write_all(const Fd& fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!limit_step(fd, deadline)) return std::unexpected(std::nullopt);
    const ssize_t n = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || timed_out(errno))) continue;
    if (n < 0) return std::unexpected(system_message(errno));
    if (n == 0) return std::unexpected(system_message(EPIPE));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Reads until the bytes so far parse as one JSON value, or the vault closes.
std::expected<std::string, StepError> read_reply(const Fd& fd, Clock::time_point deadline) {
  std::string reply;
  char buffer[4096];
  while (true) {
    if (!limit_step(fd, deadline)) return std::unexpected(std::nullopt);
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || timed_out(errno))) continue;
    if (n < 0) return std::unexpected(system_message(errno));
    if (n == 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(n));
    if (core::json::parse_strict(reply)) return reply;
  }
}

std::string no_answer_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  const std::string within = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "Lockmere did not answer within " + within;
}

}  // namespace

std::string socket_path() {
  const char* env = std::getenv("HOME");
  const std::string home = env ? env : "/tmp";
  if (auto dir = lockmere::preferred_vault_dir(home)) return *dir + "/mcp.sock";
  return home + "/.lockmere/mcp.sock";
}

Outcome call_vault(std::chrono::milliseconds limit, std::string_view cmd, std::optional<std::string> name,
                   std::optional<std::string> field) {
  Json request{{"cmd", cmd}};
  if (name) request["name"] = std::move(*name);
  if (field) request["field"] = std::move(*field);
  return send_raw_request(socket_path(), request, limit);
}

Outcome send_raw_request(const std::string& path, const Json& request, std::chrono::milliseconds limit) {
  const std::string line = core::json::compact(request) + "\n";
  const auto deadline = Clock::now() + limit;  // the vault's time, not ours spent writing the line
  auto failed = [limit](const StepError& why) { return std::unexpected(why.value_or(no_answer_text(limit))); };
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (auto connected = connect_to(fd, path, deadline); !connected) return failed(connected.error());
  if (auto sent = write_all(fd, line, deadline); !sent) return failed(sent.error());
  auto bytes = read_reply(fd, deadline);
  if (!bytes) return failed(bytes.error());
  auto node = core::json::parse_strict(*bytes);
  if (!node) return std::unexpected(node.error().message());
  const Json reply = core::json::to_json(*node);
  if (reply.is_object() && reply.value("ok", Json()) == Json(true)) return reply.value("data", Json());
  if (auto error = core::json::string_member(reply, "error"))
    return std::unexpected(*error);
  return std::unexpected(std::string("Unknown error"));
}

}  // namespace lockmere_mcp
