#include "core/shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/base/json.hpp"
#include "core/base/local_socket.hpp"
#include "core/net/local_client.hpp"

namespace core::shell {
namespace {

using json::Json;
constexpr size_t kMaxMessage = 1 << 20;
constexpr int kIoTimeoutMs = 2000;
// The first instance's answer once it has the launch: one JSON value, so the
// client knows it has all of it.
constexpr std::string_view kTaken = R"({"ok":true})";

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

void set_timeouts(int fd) {
  timeval tv{kIoTimeoutMs / 1000, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Everything up to the peer's end of writing, at most kMaxMessage bytes.
std::optional<std::string> read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxMessage) return std::nullopt;
  }
}

std::optional<Launch> parse_launch(std::string_view text) {
  auto v = json::try_parse(text);
  if (!v || !v->is_object()) return std::nullopt;
  auto cwd = json::string_member(*v, "cwd");
  auto args = v->find("args");
  if (!cwd || args == v->end() || !args->is_array()) return std::nullopt;
  Launch launch{{}, *cwd};
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    launch.args.push_back(a.get<std::string>());
  }
  return launch;
}

Result<sockaddr_un> address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return fail("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

Result<int> listen_on(const std::string& path) {
  auto addr = address(path);
  if (!addr) return std::unexpected(addr.error());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(sys_error("socket"));
  ::unlink(path.c_str());  // left by an instance that died; we hold the lock now
  int bound = -1;
  local_socket::bind_owner_only([&] { bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr); });
  if (bound != 0 || ::listen(fd, 16) != 0) {
    auto e = sys_error("listen on " + path);
    ::close(fd);
    return fail(e);
  }
  return fd;
}

// Hands the launch over; the first instance may still be starting its
// listener, so connection attempts are repeated for a short while.
Status hand_over(const std::string& path, const Launch& self) {
  const std::string message = json::compact(Json{{"args", self.args}, {"cwd", self.cwd}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
  for (;;) {
    auto ack = net::local_request(path, message, {.max_bytes = kMaxMessage, .time = std::chrono::milliseconds(kIoTimeoutMs)});
    if (ack && *ack == kTaken) return {};
    if (ack) return fail("the running instance did not take the launch");
    using Kind = net::LocalFailure::Kind;
    switch (ack.error().kind) {
      case Kind::foreign_peer: return fail("the instance listening on " + path + " belongs to another user");
      case Kind::no_socket:
      case Kind::refused:
        if (std::chrono::steady_clock::now() >= deadline) return fail(ack.error().message);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      default: return fail("the running instance did not take the launch", Error(ack.error().message));
    }
  }
}

}  // namespace

InstanceGuard::InstanceGuard(int lock_fd, int listen_fd, std::string socket_path, OnSecondLaunch on_second)
    : lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      stop_fd_(::eventfd(0, EFD_CLOEXEC)),
      socket_path_(std::move(socket_path)),
      on_second_(std::move(on_second)),
      thread_([this] { listen_loop(); }) {}

InstanceGuard::~InstanceGuard() {
  std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(stop_fd_);
  ::close(listen_fd_);
  ::unlink(socket_path_.c_str());  // before the lock goes, so no newcomer loses its socket
  ::close(lock_fd_);
}

void InstanceGuard::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void InstanceGuard::serve(int fd) {
  if (!local_socket::peer_is_same_user(fd)) return;
  set_timeouts(fd);
  auto text = read_all(fd);
  if (!text) return;
  auto launch = parse_launch(*text);
  if (!launch) return;
  on_second_(std::move(*launch));
  write_all(fd, kTaken);
}

Result<InstanceClaim> claim_instance(std::string_view app_id, const Launch& self,
                                     InstanceGuard::OnSecondLaunch on_second) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return fail("XDG_RUNTIME_DIR is not set");
  const std::filesystem::path dir(runtime);
  const std::string lock_path = (dir / (std::string(app_id) + ".lock")).string();
  const std::string socket_path = (dir / (std::string(app_id) + ".sock")).string();

  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail(sys_error("open " + lock_path));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    auto e = sys_error("lock " + lock_path);
    ::close(lock_fd);
    if (!held) return fail(e);
    if (auto handed = hand_over(socket_path, self); !handed)
      return fail("another instance runs but cannot be told", handed.error());
    return InstanceClaim(HandedOver{});
  }
  auto listen_fd = listen_on(socket_path);
  if (!listen_fd) {
    ::close(lock_fd);
    return std::unexpected(listen_fd.error());
  }
  return InstanceClaim(std::make_unique<InstanceGuard>(lock_fd, *listen_fd, socket_path, std::move(on_second)));
}

}  // namespace core::shell
