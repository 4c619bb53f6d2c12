/*
 * Runs a server program as a child process for a test: it makes an identity, settles a port,
 * starts the program with both in its environment and polls /health over HTTPS until it answers
 * 200, the program ends or the time is up. A reader thread copies the child's output into a string
 * guarded by a mutex. That thread uses the child object, so stopping has a fixed order: kill and
 * reap the child, join the thread, and only then replace the child.
 */
#include "core/companion/testing/running_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "core/net/client.hpp"
#include "core/tls/identity_files.hpp"

namespace core::companion::testing {

// The kernel's pick for a socket bound to port 0, released again.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Stays 0, the failure value, unless both bind and getsockname succeed; getsockname writes the
  // chosen port into addr.
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

ServerIdentity make_identity(const std::filesystem::path& dir) {
  auto files = core::tls::load_or_create_identity(dir, [] { return std::vector<std::string>{"localhost", "127.0.0.1"}; });
  // A failure leaves every field empty and raises nothing here.
  if (!files) return {};
  return {dir / "server.crt", dir / "server.key", files->cert_pem, files->token};
}

RunningServer::RunningServer(ServerSpec spec, const std::filesystem::path& identity_dir,
                             std::chrono::milliseconds ready)
    : spec_(std::move(spec)), identity_(make_identity(identity_dir)) {
  // Settled once, so a later start() comes back on the same port and base_url() stays valid.
  port_ = spec_.port ? *spec_.port : free_port();
  start(ready);
}

// The reader thread must be joined before the members go: it uses them, and destroying a joinable
// std::thread ends the process.
RunningServer::~RunningServer() { kill(); }

std::string RunningServer::output() const {
  std::lock_guard lock(output_mutex_);
  return output_;
}

std::string RunningServer::base_url() const { return "https://localhost:" + std::to_string(port_); }

void RunningServer::kill() {
  // With no child yet, or one already reaped, the call still leaves started_ false, so start() can
  // use it each time.
  if (child_) {
    child_->signal(SIGKILL);
    (void)child_->wait(std::chrono::seconds(10));
  }
  // The group is gone, so its output ends.
  if (reader_.joinable()) reader_.join();
  started_ = false;
}

bool RunningServer::start(std::chrono::milliseconds ready) {
  // The variables go through env(1): the child gets them without this
  // process's environment changing under its other threads.
  std::vector<std::string> argv = {"env",
                                   "PORT=" + std::to_string(port_),
                                   "TLS_CERT_FILE=" + identity_.cert_file.string(),
                                   "TLS_KEY_FILE=" + identity_.key_file.string(),
                                   spec_.token_variable + "=" + identity_.token};
  // env(1) applies assignments in order, so an entry here replaces one of the same name above. A
  // PORT given this way would not change port_, which the health check uses.
  for (const auto& [name, value] : spec_.env) argv.push_back(name + "=" + value);
  argv.push_back(spec_.program.string());
  // Must come before child_ is replaced: the old reader holds a plain pointer to the old child.
  kill();
  exit_code_.reset();
  child_ = std::make_unique<core::testing::ChildProcess>(argv, core::testing::Stdin::inherit,
                                                         core::testing::Stderr::merge);
  if (!child_->started()) return false;
  reader_ = std::thread([this, child = child_.get()] {
    // None at the end of the output (or after a day without a line).
    while (auto line = child->line(std::chrono::hours(24))) {
      // Printed before the lock is taken, so a slow standard error does not hold up output().
      std::fprintf(stderr, "%s\n", line->c_str());
      std::lock_guard lock(output_mutex_);
      output_ += *line;
      output_ += '\n';
    }
  });

  auto client = core::net::HttpClient::create(core::net::Trust::pinned(identity_.cert_pem));
  if (!client) return false;
  core::net::HttpRequest health{.url = base_url() + "/health"};
  // Limits each try, so a server that accepts and stays silent cannot use up the whole wait in one
  // request. The deadline is checked between tries, so the last one may run past it.
  health.timeout = std::chrono::seconds(2);
  for (auto until = std::chrono::steady_clock::now() + ready; std::chrono::steady_clock::now() < until;) {
    auto answer = client->send(health);
    if (answer && answer->status == 200) return started_ = true;
    // A wait of zero only asks whether the child has ended. The status is kept, so exit_code()
    // tells an early end from a timeout, which leaves it empty.
    if ((exit_code_ = child_->wait(std::chrono::milliseconds(0)))) return false;  // it ended before it served
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child is left running after a timeout; kill(), the next start() or the destructor ends it.
  return false;
}

}  // namespace core::companion::testing
