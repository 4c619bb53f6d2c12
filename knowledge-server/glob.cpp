#include "knowledge-server/glob.hpp"

#include <algorithm>
#include <vector>

namespace thinkrel::knowledge {
namespace {

std::vector<std::string_view> names(std::string_view path) {
  std::vector<std::string_view> out;
  while (true) {
    const auto slash = path.find('/');
    if (auto name = path.substr(0, slash); !name.empty()) out.push_back(name);
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

// One name against one name pattern, with "*" and "?"; the usual
// backtracking over the last "*" keeps it linear in practice.
bool name_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path) {
  const auto pat = names(pattern);
  const auto parts = names(path);
  // reach[j]: the first i pattern names can match the first j path names.
  std::vector<char> reach(parts.size() + 1, 0), next(parts.size() + 1, 0);
  reach[0] = 1;
  for (const auto& p : pat) {
    std::fill(next.begin(), next.end(), 0);
    if (p == "**") {
      char any = 0;
      for (std::size_t j = 0; j <= parts.size(); ++j) next[j] = any = static_cast<char>(any | reach[j]);
    } else {
      for (std::size_t j = 0; j < parts.size(); ++j)
        if (reach[j] && name_match(p, parts[j])) next[j + 1] = 1;
    }
    reach.swap(next);
  }
  return reach[parts.size()] != 0;
}

}  // namespace thinkrel::knowledge
