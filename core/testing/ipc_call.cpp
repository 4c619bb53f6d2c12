/*
 * Sends a command's body to curl on standard input and splits what curl prints into body and
 * status.
 */
#include "core/testing/ipc_call.hpp"

#include "core/testing/command.hpp"

namespace core::testing {

IpcReply post_ipc(std::string_view base_url, std::string_view token, std::string_view command, std::string_view body) {
  std::string encoded;
  for (char c : command) {
    if (c == ':')
      encoded += "%3A";
    else if (c == '|')
      encoded += "%7C";
    else
      encoded += c;
  }
  auto r = run_command({"curl", "-s", "--max-time", "30", "-X", "POST", "-H",
                        "Authorization: Bearer " + std::string(token), "-H", "Content-Type: application/json",
                        "--data-binary", "@-", "-w", "\n%{http_code}", std::string(base_url) + "/ipc/" + encoded},
                       body);
  // The last newline is the one `-w` adds before the status, so newlines in the body survive:
  // "{\n}\n200" gives 200 and "{\n}".
  const auto cut = r.out.rfind('\n');
  if (r.exit_code != 0 || cut == std::string::npos) return {};
  return {std::stoi(r.out.substr(cut + 1)), r.out.substr(0, cut)};
}

}  // namespace core::testing
