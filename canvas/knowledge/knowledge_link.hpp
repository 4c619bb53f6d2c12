#pragma once
// Where the suite's knowledge server is and how to reach it, as the server
// describes itself to its clients in com.thinkrel.app/tls/client_config.json.
// The knowledge card's commands read it at every call, so a rotated token
// or a moved port needs no relaunch.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/error.hpp"

namespace tessaly::knowledge {

// The server's port when the description names none.
inline constexpr std::uint16_t kDefaultKnowledgePort = 8002;

struct KnowledgeLink {
  std::string base_url;  // "https://<host>:<port>"
  std::string token;
  std::string cert_pem;  // with real line feeds, for pinning
};

// The description's path under the application-support directory `base`.
std::filesystem::path knowledge_config_path(const std::filesystem::path& base);

// Reads the description under `base`. Errors name the file: missing,
// unreadable, not JSON, or without `token` or `cert_pem`.
core::Result<KnowledgeLink> read_knowledge_link(const std::filesystem::path& base);

}  // namespace tessaly::knowledge
