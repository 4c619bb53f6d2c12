#pragma once
// The openssl tool as an oracle for certificates and TLS peers.

#include <string>
#include <string_view>
#include <vector>

#include "core/testing/command.hpp"

namespace core::testing {

// The openssl tool with `args`, its standard error merged into the output,
// bounded in time so a stuck peer fails the test.
inline CommandResult openssl(std::vector<std::string> args, std::string_view input = {}) {
  args.insert(args.begin(), {"timeout", "20", "openssl"});
  return run_command(args, input, Stderr::merge);
}

// The text after `label` up to the end of its line, in `openssl x509 -text`
// style output where a value sits on the line below its label.
inline std::string line_after(const std::string& text, std::string_view label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return {};
  size_t begin = text.find('\n', at);
  if (begin == std::string::npos) return {};
  begin = text.find_first_not_of(' ', begin + 1);
  return text.substr(begin, text.find('\n', begin) - begin);
}

}  // namespace core::testing
