/*
 * Turns the server's description on disk into the URL, token and certificate needed to connect to
 * it. The path is built from the given base, the JSON is read and parsed, then each member is
 * checked: token and certificate are required, while host and port fall back to defaults. Nothing
 * is kept between calls.
 */
#include "canvas/knowledge/knowledge_link.hpp"

#include "core/base/files.hpp"
#include "core/base/json.hpp"

namespace tessaly::knowledge {
namespace {

// The description keeps the PEM on one line, its line feeds written as the
// two characters backslash and n.
std::string unescaped_pem(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Any other backslash, including one that ends the text, is copied as it stands, and real line
    // feeds pass through.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string text_member(const core::json::Json& record, const char* key) {
  // A missing key and a non-string value both give an empty string, so callers need only test for
  // empty.
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::filesystem::path knowledge_config_path(const std::filesystem::path& base) {
  return base / "com.thinkrel.app" / "tls" / "client_config.json";
}

core::Result<KnowledgeLink> read_knowledge_link(const std::filesystem::path& base) {
  const auto path = knowledge_config_path(base);
  auto bytes = core::files::read_regular_file(path);
  if (!bytes) return core::fail("read " + path.string(), std::move(bytes.error()));
  if (!*bytes) return core::fail("Thinkrel not configured: " + path.string() + " not found");
  auto record = core::json::try_parse(**bytes);
  if (!record || !record->is_object()) return core::fail(path.string() + " is not a JSON object");
  KnowledgeLink link;
  link.token = text_member(*record, "token");
  link.cert_pem = unescaped_pem(text_member(*record, "cert_pem"));
  if (link.token.empty() || link.cert_pem.empty()) return core::fail(path.string() + " lacks token or cert_pem");
  std::string host = text_member(*record, "host");
  if (host.empty()) host = "127.0.0.1";
  std::uint16_t port = kDefaultKnowledgePort;
  // The range is checked at 64 bits before narrowing: 65616 would otherwise wrap to port 80.
  // Values such as 0, 70000 or "8002" leave the default.
  if (auto ports = record->find("ports"); ports != record->end() && ports->is_object())
    if (auto api = ports->find("api"); api != ports->end() && api->is_number_unsigned() && api->get<std::uint64_t>() > 0 &&
                                       api->get<std::uint64_t>() <= 65535)
      port = static_cast<std::uint16_t>(api->get<std::uint64_t>());
  // A bare IPv6 address needs its brackets in a URL.
  if (host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
  link.base_url = "https://" + host + ":" + std::to_string(port);
  return link;
}

}  // namespace tessaly::knowledge
