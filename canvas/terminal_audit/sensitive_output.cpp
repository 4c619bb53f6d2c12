#include "canvas/terminal_audit/sensitive_output.hpp"

#include <array>
#include <string>

#include "canvas/terminal_audit/text_scan.hpp"

namespace tessaly::terminal_audit {
namespace {

// In this order: the first that matches names the event. Blanks belong to
// the patterns. "PRIVATE KEY" catches every armoured private key, whatever
// its kind (PKCS#8, encrypted, DSA, PGP), beside the kinds named before it.
constexpr std::array<std::string_view, 13> kPatterns = {
    "sudo ",   "password",  "passwd",   " secret",    " token=",       "api_key",     "private_key",
    "ssh-rsa", "BEGIN RSA", "BEGIN EC", "AWS_SECRET", "BEGIN OPENSSH", "PRIVATE KEY",
};

bool has(std::string_view line, std::string_view part) { return line.find(part) != line.npos; }

bool is_key_line(std::string_view line, std::string_view armour) {
  return has(line, armour) && has(line, "private key");
}

// Calls `line` with each line and the offset just past it (past its LF).
template <class F>
void for_each_line(std::string_view text, F line) {
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    if (!line(text.substr(start, end - start), std::min(end + 1, text.size()))) return;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string_view> sensitive_pattern(std::string_view lower, std::size_t fresh) {
  static const auto lowered = [] {
    std::array<std::string, kPatterns.size()> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = to_lower(kPatterns[i]);
    return all;
  }();
  for (std::size_t i = 0; i < kPatterns.size(); ++i)
    if (lower.find(lowered[i], fresh >= lowered[i].size() ? fresh - lowered[i].size() + 1 : 0) != lower.npos)
      return kPatterns[i];
  return std::nullopt;
}

bool opens_private_key(std::string_view lower) {
  bool open = false;
  for_each_line(lower, [&](std::string_view line, std::size_t) {
    if (is_key_line(line, "-----begin "))
      open = true;
    else if (is_key_line(line, "-----end "))
      open = false;
    return true;
  });
  return open;
}

std::size_t private_key_end(std::string_view lower) {
  std::size_t found = std::string_view::npos;
  for_each_line(lower, [&](std::string_view line, std::size_t next) {
    if (!is_key_line(line, "-----end ")) return true;
    found = next;
    return false;
  });
  return found;
}

}  // namespace tessaly::terminal_audit
