#include "core/os/login_env/linux/systemd_login_environment.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/base/files.hpp"
#include "core/base/paths.hpp"
#include "core/proc/process.hpp"

namespace core::os {
namespace {

namespace fs = std::filesystem;

// What both systemd and a shell accept as a variable's name.
bool is_variable_name(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

Status check_name(const std::string& name) {
  if (is_variable_name(name)) return {};
  return fail("login environment: \"" + name + "\" is not a variable name");
}

// A value as systemd's environment.d reader gives it back exactly: plain
// when nothing in it is special there, else in double quotes, where \, "
// and ` take a backslash and $, which the reader expands even inside
// quotes, is doubled.
std::string file_value(std::string_view value) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("_-./:,@%+=", c));
  };
  if (std::ranges::all_of(value, plain)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '$') out += '$';
    else if (c == '\\' || c == '"' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The first line of a program's complaint, enough to tell why.
std::string first_line(std::string_view text) {
  const auto end = text.find('\n');
  return std::string(text.substr(0, end));
}

}  // namespace

SystemdLoginEnvironment::SystemdLoginEnvironment(std::string app, std::string systemctl,
                                                 std::chrono::milliseconds time_limit)
    : app_(std::move(app)), systemctl_(std::move(systemctl)), time_limit_(time_limit) {}

Status SystemdLoginEnvironment::set(const std::string& name, const std::string& value) {
  if (auto valid = check_name(name); !valid) return valid;
  // The file holds one variable a line; systemctl would refuse it too.
  if (value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
    return fail("login environment: the value of " + name + " holds a line break or a NUL");
  // environment.d has no empty values (the reader skips the line), so an
  // empty one only reaches the running session.
  auto file = update_file(name, value.empty() ? std::nullopt : std::optional(file_value(value)));
  auto session = systemctl("set-environment", name + "=" + value);
  return file ? session : file;
}

Status SystemdLoginEnvironment::unset(const std::string& name) {
  if (auto valid = check_name(name); !valid) return valid;
  auto file = update_file(name, std::nullopt);
  auto session = systemctl("unset-environment", name);
  return file ? session : file;
}

Status SystemdLoginEnvironment::update_file(const std::string& name, const std::optional<std::string>& text) {
  std::lock_guard lock(file_mutex_);
  auto path = environment_file(app_);
  if (!path) return fail("login environment", path.error());
  std::error_code ec;
  const bool exists = fs::exists(*path, ec);
  if (!exists && !text) return {};
  std::string old;
  if (exists) {
    auto content = files::read_file(*path);
    if (!content) return fail("login environment", content.error());
    old = std::move(*content);
  }
  // The variable keeps its place; every other line stays as it was.
  const std::string prefix = name + "=";
  std::string lines;
  bool placed = false;
  std::istringstream in(old);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) {
      if (text && !placed) lines += prefix + *text + "\n";
      placed = true;
      continue;
    }
    lines += line + "\n";
  }
  if (text && !placed) lines += prefix + *text + "\n";
  if (auto dir = files::create_dirs(path->parent_path()); !dir) return fail("login environment", dir.error());
  if (auto written = files::write_atomic(*path, lines, 0600); !written)
    return fail("login environment", written.error());
  return {};
}

Status SystemdLoginEnvironment::systemctl(const std::string& verb, const std::string& argument) const {
  // The argument is left out of the texts: a value is the caller's business.
  const std::string what = systemctl_ + " --user " + verb;
  auto done = proc::run({.argv = {systemctl_, "--user", verb, argument}, .time_limit = time_limit_});
  if (!done) return fail(what + ": " + done.error().message(), done.error());
  if (done->status.success()) return {};
  std::string text = what + " failed: " + done->status.describe();
  if (auto why = first_line(done->err); !why.empty()) text += ": " + why;
  return fail(text);
}

Result<fs::path> environment_file(const std::string& app) {
  auto config = paths::config_dir();
  if (!config) return fail("neither XDG_CONFIG_HOME nor HOME is set");
  return *config / "environment.d" / ("60-" + app + ".conf");
}

}  // namespace core::os
