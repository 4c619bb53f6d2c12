#pragma once
// Test peers for the client tests: certificates made with the openssl CLI,
// and the servers of client_peer.py started as child processes with
// Debian's python3.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/testing/temp_env.hpp"

extern char** environ;

namespace core::net::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `argv` in a process group of its own, optionally with its standard
// output on a pipe; returns its pid.
inline pid_t spawn(const std::vector<std::string>& argv, int* stdout_read = nullptr, bool quiet = false) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int out[2] = {-1, -1};
  if (stdout_read != nullptr) {
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  }
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (stdout_read != nullptr) {
    ::close(out[1]);
    *stdout_read = out[0];
  }
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

inline void run_tool(const std::vector<std::string>& argv) {
  int status = 0;
  if (::waitpid(spawn(argv, nullptr, true), &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
}

// Four P-256 certificates: "a" and "b", two unrelated self-signed ones for
// localhost; "ca", a root; and "c", a localhost certificate issued by "ca".
// None names 127.0.0.1.
class TestCerts {
 public:
  TestCerts() {
    make("a", {"-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    make("b", {"-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    make("ca", {"-subj", "/CN=Test Root"});
    make("c", {"-CA", file("ca.crt"), "-CAkey", file("ca.key"), "-subj", "/CN=localhost", "-addext",
               "subjectAltName=DNS:localhost", "-addext", "basicConstraints=critical,CA:FALSE"});
  }
  std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string cert(const std::string& name) const { return file(name + ".crt"); }
  std::string key(const std::string& name) const { return file(name + ".key"); }
  std::string pem(const std::string& name) const { return read_text(cert(name)); }

 private:
  void make(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> argv{
        "openssl", "req",   "-x509", "-newkey", "ec",      "-pkeyopt", "ec_paramgen_curve:P-256",
        "-nodes",  "-days", "2",     "-keyout", key(name), "-out",     cert(name)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    run_tool(argv);
  }
  core::testing::TempDir dir_;
};

// One client_peer.py server, killed with its process group on destruction.
class Peer {
 public:
  explicit Peer(std::vector<std::string> args) {
    std::vector<std::string> argv{"/usr/bin/python3",
                                  (std::filesystem::path(__FILE__).parent_path() / "client_peer.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, &out_);
    port_ = read_port();
  }
  ~Peer() {
    ::killpg(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int port() const { return port_; }

 private:
  int read_port() {
    std::string line;
    char c = 0;
    pollfd ready{out_, POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
      if (::poll(&ready, 1, 10'000) != 1 || ::read(out_, &c, 1) != 1)
        throw std::runtime_error("test peer did not start");
      line += c;
    }
    return std::stoi(line.substr(line.find(' ') + 1));
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

}  // namespace core::net::testing
