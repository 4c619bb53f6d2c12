#include "hub/app/connections/tool_files.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/base/utf8.hpp"
#include "core/proc/process.hpp"
#include "hub/app/identity_commands.hpp"

namespace pellmoor::connections {
namespace {

// `which` answers at once; the limit only guards against a wedged one.
constexpr std::chrono::seconds kWhichTimeLimit{5};
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kTokenFileMode = 0600;

std::unexpected<core::Error> os_failure(int err) { return core::fail(std::strerror(err)); }

struct Document {
  std::string text;  // the file's bytes, for a backup that is a true copy
  Json value;
};

// A text of white space only holds nothing a rewrite could lose: it reads
// as an empty object rather than as a parse failure.
core::Result<Json> parse_document(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return core::fail(e.what());
  }
}

core::Result<std::optional<Document>> read_document(const fs::path& path) {
  auto text = load_text(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  auto value = parse_document(**text);
  if (!value) return std::unexpected(value.error());
  return Document{std::move(**text), std::move(*value)};
}

// Where a rewrite goes and with which mode: the target of a symbolic link
// (a dotfile kept elsewhere), so the link survives.
struct Destination {
  fs::path file;
  mode_t mode;
  bool exists;
};

core::Result<Destination> destination(const fs::path& path, Holds holds) {
  std::error_code ec;
  fs::path file = path;
  if (fs::is_symlink(path, ec) && fs::exists(path, ec)) {
    file = fs::canonical(path, ec);
    if (ec) return core::fail(ec.message());
  }
  Destination out{file, holds == Holds::bearer_token ? kTokenFileMode : kNewFileMode, false};
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) return os_failure(errno);
    return out;
  }
  if ((st.st_mode & S_IWUSR) == 0) return os_failure(EACCES);
  out.exists = true;
  if (holds == Holds::settings) out.mode = st.st_mode & 07777;
  return out;
}

core::Status write_to(const Destination& to, std::string_view text) {
  if (!to.exists)
    if (auto made = core::files::create_dirs(to.file.parent_path()); !made)
      return core::fail(made.error().root_message());
  if (auto written = core::files::write_atomic(to.file, text, to.mode); !written)
    return core::fail(written.error().root_message());
  return {};
}

}  // namespace

core::Result<fs::path> tool_home() {
  if (auto home = core::paths::home_dir()) return *home;
  return core::fail("Cannot find home directory");
}

fs::path shell_startup_file(const fs::path& home) {
  std::string shell;
  if (const char* env = std::getenv("SHELL"); env && *env) {
    shell = env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
    shell = entry->pw_shell;
  }
  return home / (fs::path(shell).filename() == "zsh" ? ".zshrc" : ".bashrc");
}

std::string cert_path(const fs::path& data_dir) {
  return core::utf8_lossy((data_dir / "tls" / "server.crt").native());
}

HubLink hub_link(const HubState& state) {
  return {commands::resolve_advertised_host(state.data_dir), state.api_token, cert_path(state.data_dir)};
}

bool binary_on_path(const std::string& program) {
  auto done = core::proc::run({.argv = {"which", program},
                               .out = core::proc::Output::discard,
                               .err = core::proc::Output::discard,
                               .time_limit = kWhichTimeLimit});
  return done && done->status.success();
}

core::Result<std::optional<std::string>> load_text(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return os_failure(errno);
  }
  auto text = core::files::read_file(path);
  if (!text) return core::fail(text.error().root_message());
  return std::move(*text);
}

core::Result<std::optional<Json>> load_json(const fs::path& path) {
  auto document = read_document(path);
  if (!document) return std::unexpected(document.error());
  if (!*document) return std::nullopt;
  return std::move((*document)->value);
}

Json read_json(const fs::path& path) {
  auto loaded = load_json(path);
  return loaded && *loaded ? std::move(**loaded) : Json::object();
}

core::Status replace_file(const fs::path& path, std::string_view text, Holds holds) {
  auto to = destination(path, holds);
  if (!to) return std::unexpected(to.error());
  return write_to(*to, text);
}

core::Status write_json_safe(const fs::path& path, const Json& value, Holds holds) {
  auto to = destination(path, holds);
  if (!to) return std::unexpected(to.error());
  auto present = read_document(to->file);
  if (!present) return std::unexpected(present.error());
  if (*present) {
    fs::path backup = path;
    backup.replace_extension("json.bak");
    if (auto copied = core::files::write_atomic(backup, (*present)->text, to->mode); !copied)
      return core::fail(copied.error().root_message());
  }
  return write_to(*to, core::json::pretty(value));
}

std::string otlp_endpoint(const std::string& host) { return "https://" + host + ":4318"; }

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

bool is_relay_hook(const Json& entry) {
  auto command = core::json::string_member(entry, "command");
  return command && command->find("pellmoor_relay") != std::string::npos;
}

bool group_has_relay_hook(const Json& group) {
  if (!group.is_object()) return false;
  auto entries = group.find("hooks");
  if (entries == group.end() || !entries->is_array()) return false;
  for (const auto& entry : *entries)
    if (is_relay_hook(entry)) return true;
  return false;
}

bool has_relay_hook(const Json& hooks) {
  if (!hooks.is_object()) return false;
  for (const auto& [event, list] : hooks.items()) {
    if (!list.is_array()) continue;
    for (const auto& item : list)
      if (is_relay_hook(item) || group_has_relay_hook(item)) return true;
  }
  return false;
}

}  // namespace pellmoor::connections
