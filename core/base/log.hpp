#pragma once
// Levelled logging. Each application logs under its own target ("pellmoor");
// messages carry their bracketed component prefix in their text. Progress
// (trace to info) goes to standard output, warnings and errors to standard
// error. The filter comes from BELMORIX_LOG, directives such as
// "pellmoor=debug,info": `target=level` for one target, a bare level for
// every target that no directive names.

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

// Parsed filter directives; the level for a target is that of the last
// directive naming it, else the bare default, else off.
class Filter {
 public:
  static Result<Filter> parse(std::string_view directives);
  void add(std::string target, Level level);
  Level level_for(std::string_view target) const;
  bool names(std::string_view target) const;

 private:
  std::vector<std::pair<std::string, Level>> targets_;
  std::optional<Level> default_;
};

// Installs the process-wide filter: BELMORIX_LOG's directives, plus
// `<app_target>=info` when BELMORIX_LOG does not name the application.
// Fails on a directive that cannot be read.
Status init(std::string_view app_target);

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
