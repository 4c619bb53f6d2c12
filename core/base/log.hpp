#pragma once
// Levelled logging. Each application logs under its own target ("pellmoor");
// messages carry their bracketed component prefix in their text. Progress
// (trace to info) goes to standard output, warnings and errors to standard
// error; in the stamped layout (init_stamped) every line goes to standard
// output with its time, level and target. The filter comes from BELMORIX_LOG, directives such as
// "pellmoor=debug,info": `target=level` for one target, a bare level for
// every target that no directive names.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/fmt/fmt.h>

#include "core/base/error.hpp"

namespace spdlog {
class logger;
}

namespace core::log {

enum class Level { trace, debug, info, warn, error, off };

std::optional<Level> parse_level(std::string_view text);

// How a directive's target covers the targets of log lines: `path` covers
// itself and its sub-paths ("a" covers "a::b", not "ab"); `prefix` covers
// every target that begins with it ("murmelle" covers "murmelle_lib::keys").
enum class Match { path, prefix };

// Parsed filter directives; the level for a target is that of the last
// directive naming it, else the bare default, else off.
class Filter {
 public:
  static Result<Filter> parse(std::string_view directives, Match match = Match::path);
  void add(std::string target, Level level);
  Level level_for(std::string_view target) const;
  bool names(std::string_view target) const;

 private:
  std::vector<std::pair<std::string, Level>> targets_;
  std::optional<Level> default_;
  Match match_ = Match::path;
};

// Installs the process-wide filter: BELMORIX_LOG's directives, plus
// `<app_target>=info` when BELMORIX_LOG does not name the application.
// Fails on a directive that cannot be read.
Status init(std::string_view app_target);

// The stamped layout, which an application selects in place of init: every
// line on standard output as
//   2026-12-17T09:12:18.123456Z  INFO murmelle_lib: Murmelle starting...
// (UTC time with six fractional digits, the level right-aligned in five,
// the target and a colon, the message), the level coloured unless NO_COLOR
// is set and not empty. BELMORIX_LOG gives the directives with prefix
// matching; when it is unset, empty or unreadable, `default_directives`.
void init_stamped(std::string_view default_directives);

// One line of the stamped layout, without its line break.
std::string stamped_line(std::chrono::system_clock::time_point at, Level level, std::string_view target,
                         std::string_view message, bool colour);

class Logger {
 public:
  explicit Logger(std::string target);
  const std::string& target() const { return target_; }
  bool enabled(Level level) const;

  void write(Level level, std::string_view message) const;

  template <class... A>
  void trace(fmt::format_string<A...> f, A&&... a) const { emit(Level::trace, f, std::forward<A>(a)...); }
  template <class... A>
  void debug(fmt::format_string<A...> f, A&&... a) const { emit(Level::debug, f, std::forward<A>(a)...); }
  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) const { emit(Level::info, f, std::forward<A>(a)...); }
  template <class... A>
  void warn(fmt::format_string<A...> f, A&&... a) const { emit(Level::warn, f, std::forward<A>(a)...); }
  template <class... A>
  void error(fmt::format_string<A...> f, A&&... a) const { emit(Level::error, f, std::forward<A>(a)...); }

 private:
  template <class... A>
  void emit(Level level, fmt::format_string<A...> f, A&&... a) const {
    if (enabled(level)) write(level, fmt::format(f, std::forward<A>(a)...));
  }
  std::string target_;
};

}  // namespace core::log
