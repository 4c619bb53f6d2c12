#include "core/net/multipart.hpp"

#include "core/base/trim.hpp"
#include "core/net/http.hpp"

namespace core::net {
namespace {

// Far more than any form of the suite has, few enough that a body of empty
// parts cannot make the reader build a huge list.
constexpr std::size_t kMaxParts = 1000;

// The parameters after a header's first value: `; key=value` or
// `; key="quoted \" value"`. None when they do not read that way.
std::optional<std::vector<std::pair<std::string, std::string>>> parameters(std::string_view rest) {
  std::vector<std::pair<std::string, std::string>> out;
  while (true) {
    rest = trim_blanks(rest);
    if (rest.empty()) return out;
    if (rest.front() != ';') return std::nullopt;
    rest = trim_blanks(rest.substr(1));
    if (rest.empty()) return out;  // a trailing ";"
    auto eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key = ascii_lower(trim_blanks(rest.substr(0, eq)));
    if (key.empty()) return std::nullopt;
    rest = trim_blanks(rest.substr(eq + 1));
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
      }
      if (i >= rest.size()) return std::nullopt;  // unterminated
      rest.remove_prefix(i + 1);
    } else {
      auto end = rest.find(';');
      value = std::string(trim_blanks(rest.substr(0, end)));
      if (value.empty()) return std::nullopt;
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    out.emplace_back(std::move(key), std::move(value));
  }
}

const std::string* find(const std::vector<std::pair<std::string, std::string>>& params, std::string_view key) {
  for (const auto& [k, v] : params)
    if (k == key) return &v;
  return nullptr;
}

// Reads the header block of one part (up to and including the empty line)
// into `part`; false when it is malformed.
bool read_headers(std::string_view block, MultipartPart& part) {
  bool disposition = false;
  while (!block.empty()) {
    auto eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? std::string_view{} : block.substr(eol + 2);
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t') return false;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trim_blanks(line.substr(colon + 1));
    if (iequals(name, "content-disposition")) {
      if (disposition) return false;
      disposition = true;
      auto semi = value.find(';');
      if (!iequals(trim_blanks(value.substr(0, semi)), "form-data")) return false;
      auto params = parameters(semi == std::string_view::npos ? std::string_view{} : value.substr(semi));
      if (!params) return false;
      if (const std::string* n = find(*params, "name")) part.name = *n;
      if (const std::string* f = find(*params, "filename")) part.filename = *f;
    } else if (iequals(name, "content-type")) {
      if (value.empty()) return false;
      part.content_type = std::string(value);
    }
  }
  return disposition;
}

}  // namespace

Result<std::vector<MultipartPart>> read_multipart(std::string_view content_type, std::string_view body) {
  auto semi = content_type.find(';');
  if (ascii_lower(trim_blanks(content_type.substr(0, semi))) != "multipart/form-data") return fail("not multipart/form-data");
  auto params = parameters(semi == std::string_view::npos ? std::string_view{} : content_type.substr(semi));
  const std::string* boundary = params ? find(*params, "boundary") : nullptr;
  if (boundary == nullptr || boundary->empty() || boundary->size() > 70) return fail("no boundary");

  const std::string dash = "--" + *boundary;
  const std::string delimiter = "\r\n" + dash;
  // The first boundary opens the body or follows the preamble's line break.
  std::size_t at = 0;
  if (!body.starts_with(dash)) {
    at = body.find(delimiter);
    if (at == std::string_view::npos) return fail("no closing boundary");
    at += 2;
  }
  at += dash.size();

  std::vector<MultipartPart> parts;
  while (true) {
    std::string_view rest = body.substr(at);
    if (rest.starts_with("--")) return parts;  // the closing boundary; the epilogue is ignored
    // Transport padding may follow a boundary before its line break.
    std::size_t pad = 0;
    while (pad < rest.size() && (rest[pad] == ' ' || rest[pad] == '\t')) ++pad;
    if (rest.substr(pad, 2) != "\r\n") return fail("no closing boundary");
    rest.remove_prefix(pad + 2);
    if (parts.size() == kMaxParts) return fail("too many parts");

    MultipartPart part;
    part.content_type = "text/plain";
    std::size_t head_end = rest.starts_with("\r\n") ? 0 : rest.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return fail("malformed part header");
    if (head_end == 0 || !read_headers(rest.substr(0, head_end), part)) return fail("malformed part header");
    if (part.name.empty()) return fail("part without a name");
    rest.remove_prefix(head_end + 4);

    auto end = rest.find(delimiter);
    if (end == std::string_view::npos) return fail("no closing boundary");
    part.data = std::string(rest.substr(0, end));
    parts.push_back(std::move(part));
    at = static_cast<std::size_t>(rest.data() - body.data()) + end + delimiter.size();
  }
}

}  // namespace core::net
