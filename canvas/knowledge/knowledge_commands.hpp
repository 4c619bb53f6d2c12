#pragma once
// The knowledge card's seven commands: each reaches the suite's knowledge
// server over HTTPS with its pinned certificate and bearer token, and
// answers the server's JSON unchanged. A refused status fails with "HTTP
// <code> <reason>" (the card shows "Import failed" for it), a request that
// never got an answer with the transport's own text.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/base/error.hpp"
#include "core/shell/commands.hpp"

namespace tessaly::knowledge {

struct KnowledgeTimeouts {
  std::chrono::milliseconds health{2000};
  std::chrono::milliseconds read{15000};     // stats, documents, search
  std::chrono::milliseconds import{120000};  // git, file, inbox scan
};

// Where the server's client description lies; looked up at every call.
using SupportDir = std::function<std::optional<std::filesystem::path>()>;

// thinkrel_health, thinkrel_stats, thinkrel_documents {limit},
// thinkrel_search {query, limit}, thinkrel_import_git {url},
// thinkrel_import_file {path}, thinkrel_scan_inbox; all task commands.
core::Status register_knowledge_commands(core::shell::CommandRegistry& registry, SupportDir support_dir,
                                         KnowledgeTimeouts timeouts = {});

}  // namespace tessaly::knowledge
