#pragma once
// The marked block of export lines that points tools reading the standard
// OpenTelemetry variables at the hub, and the rebuilds that put it into a
// shell start-up file or take it out. The file is the user's: only marker
// *lines* count (a marker quoted inside another line is left alone), every
// line outside the hub's block keeps its place, and a marker line without
// its partner loses nothing but itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::connections {

inline constexpr std::string_view kBlockStart = "# >>> Pellmoor OTLP telemetry >>>";
inline constexpr std::string_view kBlockEnd = "# <<< Pellmoor OTLP telemetry <<<";

struct EnvVar {
  std::string name;
  std::string value;
};

// The seven variables, in the order the block and the login session get them.
// The certificate path goes in as it is: in a Linux path a backslash is part
// of a name, not a separator to turn into a slash.
std::vector<EnvVar> telemetry_env_vars(std::string_view host, std::string_view token, std::string_view cert_path);

// The start marker, one export line per variable (its value single-quoted,
// so that the shell reads it back exactly) and the end marker, each ending
// with a newline.
std::string shell_block(const std::vector<EnvVar>& vars);

// `text` with `block` in place of the first marked block (later ones and
// stray marker lines dropped), or appended after the last line when there
// is none. The other lines keep their bytes and their line ends, so that
// without_block() gives back the user's text.
std::string with_block(std::string_view text, std::string_view block);

// `text` without its marked blocks (each with one blank line directly after
// its end marker) and without stray marker lines; none when it holds no
// marker line, so that the file is left as it is.
std::optional<std::string> without_block(std::string_view text);

// Whether `text` holds a whole marked block: what the variables need.
bool has_block(std::string_view text);

}  // namespace pellmoor::connections
