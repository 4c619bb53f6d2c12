/*
 * Works out where lockmere-mcp is and generates the Python script that runs it. The path is
 * derived from the running executable, quoted as a Python literal, placed in the script text and
 * written to the data directory. Only finding the executable and writing the script touch the
 * system; the steps between depend on their arguments alone.
 */
#include "vault/app/mcp_launcher.hpp"

#include <cstdio>
#include <system_error>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"

namespace lockmere::app {
namespace fs = std::filesystem;

// For /opt/app/vault the answer is /opt/app/lockmere-mcp. An empty path or a bare "vault" has no
// parent and takes the install prefix, as an unknown one does.
std::string mcp_binary_path_beside(const std::optional<fs::path>& exe) {
  if (exe && exe->has_parent_path()) return core::utf8_lossy((exe->parent_path() / "lockmere-mcp").native());
  return core::utf8_lossy((fs::path(LOCKMERE_INSTALL_PREFIX) / "bin" / "lockmere-mcp").native());
}

std::string mcp_binary_path() {
  std::error_code ec;
  // The link names the running program whatever the working directory is; the error_code form
  // turns a failed read into the fallback instead of an exception.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return mcp_binary_path_beside(ec ? std::nullopt : std::optional<fs::path>(exe));
}

std::string python_string_literal(std::string_view text) {
  std::string out = "\"";
  // The bytes must be unsigned: as negative chars, UTF-8 bytes would pass the c < 0x20 test and be
  // escaped one by one, which Python reads as separate characters.
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // Holds four characters and the terminator: a newline, 0x0a, becomes \x0a.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);  // UTF-8 passes through: the script is UTF-8
    }
  }
  return out + "\"";
}

// The error's id is None because no request has been read at that point. On success os.execv keeps
// the process with its stdin and stdout, so the client then talks to the program directly.
std::string mcp_proxy_script(std::string_view binary) {
  return "#!/usr/bin/env python3\n"
         "# Lockmere MCP proxy \u2014 bridges Claude Code stdio to lockmere-mcp.\n"
         "# Registered in ~/.claude.json so Claude Code spawns this on startup.\n"
         "import os, sys, subprocess\n"
         "\n"
         "BINARY = " +
         python_string_literal(binary) +
         "\n"
         "\n"
         "if not os.path.exists(BINARY):\n"
         "    import json\n"
         "    err = json.dumps({\"jsonrpc\": \"2.0\", \"id\": None, \"error\": {\n"
         "        \"code\": -32000,\n"
         "        \"message\": \"Lockmere not found at \" + BINARY + \". Is the app installed?\"\n"
         "    }})\n"
         "    sys.stdout.write(err + \"\\n\")\n"
         "    sys.stdout.flush()\n"
         "    sys.exit(1)\n"
         "\n"
         "if sys.platform == \"win32\":\n"
         "    sys.exit(subprocess.call([BINARY]))\n"
         "else:\n"
         "    os.execv(BINARY, [BINARY])\n";
}

std::expected<std::string, std::string> write_mcp_proxy() {
  auto data = core::paths::app_support_dir();
  if (!data) return std::unexpected("No config dir");
  const fs::path dir = *data / "com.tindleworks.lockmere";
  if (auto made = core::files::create_dirs(dir); !made) return std::unexpected(made.error().root_message());
  const fs::path script = dir / "mcp_proxy.py";
  if (auto written = core::files::write_atomic(script, mcp_proxy_script(mcp_binary_path()), 0755); !written)
    return std::unexpected(written.error().root_message());
  return core::utf8_lossy(script.native());
}

}  // namespace lockmere::app
