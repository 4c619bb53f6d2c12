/*
 * Decides by a file lock whether this launch is the first. claim_instance tries the lock without
 * waiting: the winner gets an InstanceGuard that listens on the socket, and a loser sends its
 * Launch through hand_over. The message is a JSON object that parse_launch reads on the other
 * side, and kTaken is the only reply that counts as success. The lock, not the socket, settles
 * ownership, which is why a leftover socket can be replaced.
 */
#include "core/shell/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/base/json.hpp"
#include "core/net/local_client.hpp"

namespace core::shell {
namespace {

using json::Json;
// Both ends use this limit of 1,048,576 bytes, so they have to be changed together.
constexpr size_t kMaxMessage = 1 << 20;
constexpr std::chrono::milliseconds kIoTime{2000};
// The first instance's answer once it has the launch: one JSON value, so the
// client knows it has all of it.
constexpr std::string_view kTaken = R"({"ok":true})";

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// All or nothing: one argument that is not a string rejects the whole launch, so the callback
// never sees a shortened list. An empty list is accepted.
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

// Hands the launch over; the first instance may still be starting its
// listener, so connection attempts are repeated for a short while.
Status hand_over(const std::string& path, const Launch& self) {
  const std::string message = json::compact(Json{{"args", self.args}, {"cwd", self.cwd}});
  // Bounds the retries, not a request in progress: it is looked at only after an attempt found no
  // socket or was refused. The steady clock keeps changes of the system time out of it.
  const auto deadline = std::chrono::steady_clock::now() + kIoTime;
  for (;;) {
    auto ack = net::local_request(path, message, {.max_bytes = kMaxMessage, .time = kIoTime});
    if (ack && *ack == kTaken) return {};
    // Includes the empty reply that the listener gives to a message it could not parse; repeating
    // the same message would not help.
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

Result<std::unique_ptr<InstanceGuard>> InstanceGuard::start(int lock_fd, std::string socket_path,
                                                           OnSecondLaunch on_second) {
  std::unique_ptr<InstanceGuard> guard(new InstanceGuard(lock_fd, socket_path));
  // Whatever is at the path was left by an instance that died: we hold the lock now.
  auto server = net::LocalServer::start(
      guard->runtime_, socket_path,
      [on_second = std::move(on_second)](Result<std::string> text, net::LocalReplier reply) {
        auto launch = text ? parse_launch(*text) : std::nullopt;
        if (!launch) return reply("");  // not taken: closed without the acknowledgement
        // Runs before the acknowledgement, so kTaken means the callback has returned. The later
        // launch waits meanwhile, so the callback should be quick.
        on_second(std::move(*launch));
        reply(std::string(kTaken));
      },
      {.label = "single instance", .limits = {.max_bytes = kMaxMessage, .time = kIoTime}});
  if (!server) {
    // Makes the destructor, which runs on this return, skip both the unlink and the close;
    // otherwise the descriptor would be closed twice, here and in claim_instance.
    guard->lock_fd_ = -1;  // the caller still owns it
    return fail("listen on " + socket_path + ": " + server.error().message());
  }
  guard->server_.emplace(std::move(*server));
  return guard;
}

InstanceGuard::~InstanceGuard() {
  // The server goes before the runtime it was started on, and both before the socket and the lock
  // are given up. The lock file itself stays on disk for the next launch to open.
  server_.reset();
  runtime_.stop();
  if (lock_fd_ < 0) return;
  ::unlink(socket_path_.c_str());  // before the lock goes, so no newcomer loses its socket
  ::close(lock_fd_);
}

Result<InstanceClaim> claim_instance(std::string_view app_id, const Launch& self,
                                     InstanceGuard::OnSecondLaunch on_second) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return fail("XDG_RUNTIME_DIR is not set");
  const std::filesystem::path dir(runtime);
  const std::string lock_path = (dir / (std::string(app_id) + ".lock")).string();
  const std::string socket_path = (dir / (std::string(app_id) + ".sock")).string();

  // O_CLOEXEC keeps the lock from passing to programs this process executes; an inherited
  // descriptor would hold it after this instance has ended.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail(sys_error("open " + lock_path));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read here, and its text taken on the next line, before close can overwrite it.
    const bool held = errno == EWOULDBLOCK;
    auto e = sys_error("lock " + lock_path);
    ::close(lock_fd);
    if (!held) return fail(e);
    if (auto handed = hand_over(socket_path, self); !handed)
      return fail("another instance runs but cannot be told", handed.error());
    return InstanceClaim(HandedOver{});
  }
  auto guard = InstanceGuard::start(lock_fd, socket_path, std::move(on_second));
  if (!guard) {
    ::close(lock_fd);
    return std::unexpected(guard.error());
  }
  return InstanceClaim(std::move(*guard));
}

}  // namespace core::shell
