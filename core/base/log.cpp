/*
 * Filters log lines by target and level and writes them through spdlog. init or init_stamped reads
 * the environment, builds a Filter and stores it with the layout in one process-wide registry
 * under the exclusive lock; Logger reads that registry under the shared lock. A formatted message
 * first passes enabled, which asks the filter for the target's minimum level, then write, which
 * picks one of two spdlog loggers by layout. Those loggers add just a line break, so filtering and
 * stamping happen here.
 */
#include "core/base/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <shared_mutex>

#include "core/base/trim.hpp"

namespace core::log {
namespace {

// Writes info and below to standard output, warnings and errors to standard error.
class SplitSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  // base_sink calls this with its mutex held, so lines from several threads do not mix. Flushing
  // after each line shows it at once even when the output is a pipe or a file.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::FILE* out = msg.level >= spdlog::level::warn ? stderr : stdout;
    std::fwrite(buf.data(), 1, buf.size(), out);
    std::fflush(out);
  }
  void flush_() override {
    std::fflush(stdout);
    std::fflush(stderr);
  }
};

spdlog::level::level_enum to_spdlog(Level l) {
  switch (l) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::off: return spdlog::level::off;
  }
  return spdlog::level::off;
}

// Writes every line to standard output.
class StdoutSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::fwrite(buf.data(), 1, buf.size(), stdout);
    std::fflush(stdout);
  }
  void flush_() override { std::fflush(stdout); }
};

std::shared_ptr<spdlog::logger> message_logger(std::shared_ptr<spdlog::sinks::sink> sink) {
  sink->set_pattern("%v");
  auto l = std::make_shared<spdlog::logger>("belmorix", std::move(sink));
  // A new spdlog logger starts at info, which would drop trace and debug lines that the Filter has
  // let through.
  l->set_level(spdlog::level::trace);
  return l;
}

// The mutex guards the filter and the flags. The two logger pointers are set on construction and
// not replaced afterwards, so write uses them without the lock.
struct Registry {
  std::shared_mutex mutex;
  Filter filter;
  bool initialised = false;
  // The stamped layout, with its colour choice; lines are made here and
  // passed to `stamped_logger` whole.
  bool stamped = false;
  bool colour = false;
  std::shared_ptr<spdlog::logger> logger = message_logger(std::make_shared<SplitSink>());
  std::shared_ptr<spdlog::logger> stamped_logger = message_logger(std::make_shared<StdoutSink>());
};

// Indexed by Level, so both tables must keep the enum's order. The names are padded to five
// columns; off has no entry.
constexpr std::string_view kLevelNames[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR"};
// Purple, blue, green, yellow, red.
constexpr std::string_view kLevelColours[] = {"\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[33m", "\x1b[31m"};

Registry& registry() {
  // Built on first use, so a Logger used during static initialisation elsewhere still finds it
  // ready.
  static Registry r;
  return r;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) {
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "trace") return Level::trace;
  if (t == "debug") return Level::debug;
  if (t == "info") return Level::info;
  if (t == "warn" || t == "warning") return Level::warn;
  if (t == "error") return Level::error;
  if (t == "off") return Level::off;
  return std::nullopt;
}

// Takes one comma-separated piece at a time: "a=debug, warn,b" gives a at debug, b at trace and
// the default warn. Empty pieces are skipped, a later bare level replaces an earlier one, and one
// bad "target=level" fails the whole text.
Result<Filter> Filter::parse(std::string_view directives, Match match) {
  Filter f;
  f.match_ = match;
  while (!directives.empty()) {
    size_t comma = directives.find(',');
    std::string_view d = trim_blanks(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (d.empty()) continue;
    size_t eq = d.find('=');
    if (eq == std::string_view::npos) {
      // A bare word is a level for every target, or a target at trace.
      if (auto level = parse_level(d)) {
        f.default_ = *level;
      } else {
        f.add(std::string(d), Level::trace);
      }
      continue;
    }
    auto target = trim_blanks(d.substr(0, eq));
    auto level = parse_level(trim_blanks(d.substr(eq + 1)));
    if (target.empty() || !level) return fail("invalid log directive \"" + std::string(d) + "\"");
    f.add(std::string(target), *level);
  }
  return f;
}

void Filter::add(std::string target, Level level) { targets_.emplace_back(std::move(target), level); }

// Compares whole names and ignores match_: "a=debug" does not name "a::b", although level_for
// would apply it there.
bool Filter::names(std::string_view target) const {
  for (const auto& entry : targets_)
    if (entry.first == target) return true;
  return false;
}

Level Filter::level_for(std::string_view target) const {
  // Backwards, so the directive added last wins, not the most specific: "a=info,a::b=debug" gives
  // a::b debug, while "a::b=debug,a=info" gives it info.
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    const auto& name = it->first;
    if (match_ == Match::prefix) {
      if (target.starts_with(name)) return it->second;
      continue;
    }
    // A directive for "a" also covers "a::b".
    if (target == name || (target.size() > name.size() && target.starts_with(name) &&
                           target.substr(name.size()).starts_with("::")))
      return it->second;
  }
  return default_.value_or(Level::off);
}

Status init(std::string_view app_target) {
  const char* env = std::getenv("BELMORIX_LOG");
  auto parsed = Filter::parse(env != nullptr ? env : "");
  // Leaves before the registry is touched, so a failed init keeps the filter that was in force.
  if (!parsed) return std::unexpected(parsed.error());
  // The application's own messages show at info unless the environment says otherwise.
  if (!parsed->names(app_target)) parsed->add(std::string(app_target), Level::info);
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.filter = std::move(*parsed);
  r.initialised = true;
  r.stamped = false;
  return {};
}

void init_stamped(std::string_view default_directives) {
  std::optional<Filter> filter;
  if (const char* env = std::getenv("BELMORIX_LOG"); env != nullptr && *env != '\0') {
    if (auto parsed = Filter::parse(env, Match::prefix)) filter = std::move(*parsed);
  }
  // An unreadable environment is no error here, unlike in init. If the defaults cannot be read
  // either, the empty Filter answers off for every target and nothing is logged.
  if (!filter) filter = Filter::parse(default_directives, Match::prefix).value_or(Filter{});
  const char* no_colour = std::getenv("NO_COLOR");
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.filter = std::move(*filter);
  r.initialised = true;
  r.stamped = true;
  r.colour = no_colour == nullptr || *no_colour == '\0';
}

std::string stamped_line(std::chrono::system_clock::time_point at, Level level, std::string_view target,
                         std::string_view message, bool colour) {
  using namespace std::chrono;
  // floor rounds towards the past, so the fraction is never negative: 1.5 seconds before 1970
  // becomes second -2 plus 500000 microseconds.
  const auto micros = floor<microseconds>(at);
  const auto seconds = floor<std::chrono::seconds>(micros);
  const std::time_t t = system_clock::to_time_t(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>((micros - seconds).count()));
  // off would index one past the end of both tables, so it is shown as an error.
  const auto index = static_cast<std::size_t>(level == Level::off ? Level::error : level);
  std::string line = stamp;
  line += ' ';
  if (colour) line += kLevelColours[index];
  line += kLevelNames[index];
  if (colour) line += "\x1b[0m";
  line += ' ';
  line += target;
  line += ": ";
  line += message;
  return line;
}

Logger::Logger(std::string target) : target_(std::move(target)) {}

bool Logger::enabled(Level level) const {
  // off serves as a threshold, not as the level of a message.
  if (level == Level::off) return false;
  auto& r = registry();
  std::shared_lock lock(r.mutex);
  // Before init, show info and above so early failures are not lost.
  Level min = r.initialised ? r.filter.level_for(target_) : Level::info;
  return min != Level::off && level >= min;
}

// Does not consult the filter: emit asks enabled first, and a direct caller has to do the same.
void Logger::write(Level level, std::string_view message) const {
  auto& r = registry();
  bool stamped = false;
  bool colour = false;
  {
    // The flags are copied and the lock released before any output, so a slow write does not hold
    // up init.
    std::shared_lock lock(r.mutex);
    stamped = r.stamped;
    colour = r.colour;
  }
  if (!stamped) {
    r.logger->log(to_spdlog(level), message);
    return;
  }
  const auto line = stamped_line(std::chrono::system_clock::now(), level, target_, message, colour);
  // Passed as a view without arguments, so braces in the message are not read as format fields.
  r.stamped_logger->log(to_spdlog(level), std::string_view(line));
}

}  // namespace core::log
