#pragma once
// Other programs' JSON files, read and written back whole. Those files belong
// to programs users care about, so a file that does not parse is never
// replaced, every rewrite is atomic and keeps the file's mode, and a backup is
// only ever of a file that parsed. Errors are the texts commands answer with,
// unprefixed: the operating system's words or the JSON parser's message.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/json.hpp"

namespace core::json_files {

namespace fs = std::filesystem;
using core::json::Json;

// The file's bytes: none when no file is there; the operating system's text
// when it is there but cannot be read, and a clear one at once when what is
// there is no regular file (a named pipe would block a plain read until a
// writer came) or is too large (files::read_regular_file).
Result<std::optional<std::string>> load_text(const fs::path& path);

// The document at `path`: none when no file is there; an error when the file
// cannot be read or its text is not JSON, so that a caller never mistakes a
// damaged file for a missing one and writes over it. A text of white space
// only reads as an empty object.
Result<std::optional<Json>> load_json(const fs::path& path);

// The parsed document, or an empty object when the file is missing,
// unreadable or not JSON: for readers that only look.
Json read_json(const fs::path& path);

// What a rewritten file holds: a file with a bearer token ends up 0600
// whatever its mode was; any other file keeps its mode (0644 when new).
enum class Holds { settings, bearer_token };

// Replaces the file's whole content atomically; parent directories are
// created. A symbolic link is kept: the file it points to is rewritten.
// Refused with "Permission denied" when the owner made the file read-only,
// since a rename would slip past that choice.
Status replace_file(const fs::path& path, std::string_view text, Holds holds = Holds::settings);

// Writes `value` to `path`, sorted and pretty with no final newline, after
// copying the present file (with the mode the new one gets) to the name with
// its extension replaced by "json.bak"; parent directories are created. A
// present file that does not parse is refused with its parser message and
// nothing is written, so a backup is always of a file that parsed.
Status write_json_safe(const fs::path& path, const Json& value, Holds holds = Holds::settings);

}  // namespace core::json_files
