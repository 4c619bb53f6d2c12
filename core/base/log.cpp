#include "core/base/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace core::log {
namespace {

// Writes info and below to standard output, warnings and errors to standard error.
class SplitSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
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

struct Registry {
  std::shared_mutex mutex;
  Filter filter;
  bool initialised = false;
  std::shared_ptr<spdlog::logger> logger = [] {
    auto sink = std::make_shared<SplitSink>();
    sink->set_pattern("%v");
    auto l = std::make_shared<spdlog::logger>("belmorix", sink);
    l->set_level(spdlog::level::trace);
    return l;
  }();
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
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

Result<Filter> Filter::parse(std::string_view directives) {
  Filter f;
  while (!directives.empty()) {
    size_t comma = directives.find(',');
    std::string_view d = trim(directives.substr(0, comma));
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
    auto target = trim(d.substr(0, eq));
    auto level = parse_level(trim(d.substr(eq + 1)));
    if (target.empty() || !level) return fail("invalid log directive \"" + std::string(d) + "\"");
    f.add(std::string(target), *level);
  }
  return f;
}

void Filter::add(std::string target, Level level) { targets_.emplace_back(std::move(target), level); }

bool Filter::names(std::string_view target) const {
  for (const auto& entry : targets_)
    if (entry.first == target) return true;
  return false;
}

Level Filter::level_for(std::string_view target) const {
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    // A directive for "a" also covers "a::b".
    const auto& name = it->first;
    if (target == name || (target.size() > name.size() && target.starts_with(name) &&
                           target.substr(name.size()).starts_with("::")))
      return it->second;
  }
  return default_.value_or(Level::off);
}

Status init(std::string_view app_target) {
  const char* env = std::getenv("BELMORIX_LOG");
  auto parsed = Filter::parse(env != nullptr ? env : "");
  if (!parsed) return std::unexpected(parsed.error());
  // The application's own messages show at info unless the environment says otherwise.
  if (!parsed->names(app_target)) parsed->add(std::string(app_target), Level::info);
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.filter = std::move(*parsed);
  r.initialised = true;
  return {};
}

Logger::Logger(std::string target) : target_(std::move(target)) {}

bool Logger::enabled(Level level) const {
  if (level == Level::off) return false;
  auto& r = registry();
  std::shared_lock lock(r.mutex);
  // Before init, show info and above so early failures are not lost.
  Level min = r.initialised ? r.filter.level_for(target_) : Level::info;
  return min != Level::off && level >= min;
}

void Logger::write(Level level, std::string_view message) const {
  registry().logger->log(to_spdlog(level), message);
}

}  // namespace core::log
