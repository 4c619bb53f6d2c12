/*
 * Loads JSON files and rewrites them whole, through a symbolic link to its target. A write first
 * settles its Destination, then write_to hands the text to the atomic writer; write_json_safe in
 * between parses what is there and backs it up, so a file that does not parse is left untouched.
 * File errors are passed on as their root message, without the path.
 */
#include "core/base/json_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/base/files.hpp"

namespace core::json_files {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kTokenFileMode = 0600;

std::unexpected<Error> os_failure(int err) { return fail(std::strerror(err)); }

struct Document {
  std::string text;  // the file's bytes, for a backup that is a true copy
  Json value;
};

// A text of white space only holds nothing a rewrite could lose: it reads
// as an empty object rather than as a parse failure.
Result<Json> parse_document(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

Result<std::optional<Document>> read_document(const fs::path& path) {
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

Result<Destination> destination(const fs::path& path, Holds holds) {
  std::error_code ec;
  fs::path file = path;
  // A link whose target is missing is not resolved: the new file then takes the place of the link
  // itself.
  if (fs::is_symlink(path, ec) && fs::exists(path, ec)) {
    file = fs::canonical(path, ec);
    if (ec) return fail(ec.message());
  }
  Destination out{file, holds == Holds::bearer_token ? kTokenFileMode : kNewFileMode, false};
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) return os_failure(errno);
    return out;
  }
  // The atomic write renames over the file and so needs no write permission on it; without this
  // check a file set to 0444 would be replaced all the same.
  if ((st.st_mode & S_IWUSR) == 0) return os_failure(EACCES);
  out.exists = true;
  // A settings file at 0640 stays 0640, while a token file found at 0644 is narrowed to 0600.
  if (holds == Holds::settings) out.mode = st.st_mode & 07777;
  return out;
}

Status write_to(const Destination& to, std::string_view text) {
  if (!to.exists)
    if (auto made = files::create_dirs(to.file.parent_path()); !made) return fail(made.error().root_message());
  if (auto written = files::write_atomic(to.file, text, to.mode); !written) return fail(written.error().root_message());
  return {};
}

}  // namespace

Result<std::optional<std::string>> load_text(const fs::path& path) {
  auto text = files::read_regular_file(path);
  if (!text) return fail(text.error().root_message());
  return std::move(*text);
}

Result<std::optional<Json>> load_json(const fs::path& path) {
  auto document = read_document(path);
  if (!document) return std::unexpected(document.error());
  if (!*document) return std::nullopt;
  return std::move((*document)->value);
}

// A missing, unreadable or malformed file reads as an empty object; load_json tells these cases
// apart.
Json read_json(const fs::path& path) {
  auto loaded = load_json(path);
  return loaded && *loaded ? std::move(**loaded) : Json::object();
}

Status replace_file(const fs::path& path, std::string_view text, Holds holds) {
  auto to = destination(path, holds);
  if (!to) return std::unexpected(to.error());
  return write_to(*to, text);
}

Status write_json_safe(const fs::path& path, const Json& value, Holds holds) {
  auto to = destination(path, holds);
  if (!to) return std::unexpected(to.error());
  auto present = read_document(to->file);
  if (!present) return std::unexpected(present.error());
  if (*present) {
    fs::path backup = path;
    // The backup stands beside the name the caller gave, not beside a link's target: settings.json
    // gives settings.json.bak, replacing an earlier one.
    backup.replace_extension("json.bak");
    // The backup takes the destination's mode, so a copied token is no more readable than the
    // original, and a failure here returns before the file is changed.
    if (auto copied = files::write_atomic(backup, (*present)->text, to->mode); !copied)
      return fail(copied.error().root_message());
  }
  return write_to(*to, json::pretty(value));
}

}  // namespace core::json_files
