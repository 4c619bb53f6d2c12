#pragma once
// Test peers for the client tests: certificates made with the openssl CLI,
// and the servers of client_peer.py.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/proc/process.hpp"
#include "core/testing/python_peer.hpp"
#include "core/testing/temp_env.hpp"

namespace core::net::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void run_tool(const std::vector<std::string>& argv) {
  auto done = core::proc::run({.argv = argv, .out = core::proc::Output::inherit, .err = core::proc::Output::discard});
  if (!done || !done->status.success()) throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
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

// One client_peer.py server.
class Peer : public core::testing::PythonPeer {
 public:
  explicit Peer(const std::vector<std::string>& args)
      : PythonPeer(std::filesystem::path(__FILE__).parent_path() / "client_peer.py", args) {}
};

}  // namespace core::net::testing
