// Makes Thinkrel's files as its start-up does, in the current HOME and
// XDG_DATA_HOME: config.json with the port given as argv[1], the server's
// identity with client_config.json, and the stdio bridge mcp_proxy.py with
// its entry in ~/.claude.json. Prints the TLS directory.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sidecar-kit/config.hpp"
#include "sidecar-kit/mcp_config.hpp"
#include "sidecar-kit/tls.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: knowledge_mcp_setup <port>\n");
    return 2;
  }
  const auto& profile = sidecar_kit::thinkrel_profile();
  auto quiet = [](std::string_view) {};
  core::Status done = sidecar_kit::config::write_config(profile, {{"port", std::atoi(argv[1])}});
  if (done) done = sidecar_kit::tls::generate_credentials(profile, {.print_line = quiet});
  if (done) done = sidecar_kit::mcp_config::ensure_registered(profile, quiet);
  if (!done) {
    std::fprintf(stderr, "knowledge_mcp_setup: %s\n", done.error().chain().c_str());
    return 1;
  }
  std::printf("%s\n", sidecar_kit::tls::tls_dir(profile).c_str());
  return 0;
}
