#pragma once
// endless_peer.py: an HTTPS peer on 127.0.0.1
// whose replies never end, with a fresh self-signed certificate (localhost
// and 127.0.0.1) for clients to pin, and the counts of its connections.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/python_peer.hpp"
#include "core/testing/temp_env.hpp"
#include "tests/fakes/loopback_identity.hpp"

namespace fakes {

// What grows without end once the request's head is read.
enum class Endless { body, headers, chunked, sse };

inline const char* endless_kind(Endless kind) {
  switch (kind) {
    case Endless::body: return "body";
    case Endless::headers: return "headers";
    case Endless::chunked: return "chunked";
    case Endless::sse: return "sse";
  }
  return "body";
}

struct PeerConnections {
  int accepted = 0;
  int open = 0;
  int max_open = 0;  // open at the same time, at the most
  // The most bytes one closed connection took before its client gave up
  // (socket buffers included).
  long long max_sent = 0;
};

// Killed with its process group on destruction.
class EndlessPeer {
 public:
  explicit EndlessPeer(Endless kind) {
    cert_pem_ = write_loopback_identity(dir_.path());
    peer_.emplace(std::filesystem::path(__FILE__).parent_path() / "endless_peer.py",
                  std::vector<std::string>{endless_kind(kind), (dir_.path() / "peer.crt").string(),
                                           (dir_.path() / "peer.key").string(), stats_path()});
  }

  int port() const { return peer_->port(); }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port()) + path; }
  const std::string& cert_pem() const { return cert_pem_; }

  PeerConnections connections() const {
    auto text = core::files::read_file(stats_path());
    auto doc = text ? core::json::try_parse(*text) : std::nullopt;
    if (!doc) return {};
    return {doc->value("accepted", 0), doc->value("open", 0), doc->value("max_open", 0),
            doc->value("max_sent", 0LL)};
  }

 private:
  std::string stats_path() const { return (dir_.path() / "stats.json").string(); }

  core::testing::TempDir dir_;
  std::string cert_pem_;
  std::optional<core::testing::PythonPeer> peer_;
};

}  // namespace fakes
