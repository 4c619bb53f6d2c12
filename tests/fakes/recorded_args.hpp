#pragma once
// The stand-ins of outside programs record the arguments they were started
// with as NUL-terminated texts, so that any argument survives as it was.

#include <string>
#include <string_view>
#include <vector>

namespace fakes {

inline std::vector<std::string> split_recorded(std::string_view record) {
  std::vector<std::string> parts;
  for (auto end = record.find('\0'); end != std::string_view::npos; end = record.find('\0')) {
    parts.emplace_back(record.substr(0, end));
    record.remove_prefix(end + 1);
  }
  return parts;
}

inline std::string recorded(const std::vector<std::string>& parts) {
  std::string record;
  for (const auto& part : parts) record.append(part).push_back('\0');
  return record;
}

}  // namespace fakes
