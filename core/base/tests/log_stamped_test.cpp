/*
 * Checks the time-stamped log lines at three levels: the text of one line, the choice of a level
 * for a target, and what reaches the standard streams once the environment has been read. The last
 * test redirects the real stdout and stderr to temporary files around each case and reads them
 * back as text. It changes process-wide state, namely two environment variables and the logger's
 * setup, and puts the plain setup back at its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "core/base/log.hpp"

namespace core::log {
namespace {

using namespace std::chrono;

// An absent value removes the variable, while an empty one sets it to an empty text; the cases
// below try both. The final 1 lets a case overwrite what the case before it left.
void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

// Standard output and error written to files while `write` runs.
struct Written {
  std::string out, err;
};
// Descriptors are redirected rather than stream objects, so output is caught however the logger
// writes to them. Both streams are restored before the texts are returned, so a failed expectation
// prints to the real output.
template <class F>
Written written_by(F write) {
  auto capture = [](std::FILE* stream, std::FILE* file) {
    // Text still buffered from before belongs to the real output; without this flush it would land
    // in the temporary file.
    std::fflush(stream);
    // The duplicate keeps the original destination open after dup2 replaces it; text_of puts it
    // back and closes it.
    int saved = ::dup(::fileno(stream));
    ::dup2(::fileno(file), ::fileno(stream));
    return saved;
  };
  auto text_of = [](std::FILE* stream, std::FILE* file, int saved) {
    // Flushed while the descriptor still leads to the temporary file, or the buffered tail would
    // go to the real output and be missing from the text.
    std::fflush(stream);
    ::dup2(saved, ::fileno(stream));
    ::close(saved);
    std::string text;
    // The redirected descriptor shares its offset with the file, so after the writes it stands at
    // the end.
    std::rewind(file);
    // An int, so that a byte 0xFF is not taken for EOF.
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
    std::fclose(file);
    return text;
  };
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int saved_out = capture(stdout, out);
  const int saved_err = capture(stderr, err);
  write();
  Written w;
  w.out = text_of(stdout, out, saved_out);
  w.err = text_of(stderr, err, saved_err);
  return w;
}

TEST(StampedLine, Layout) {
  // The nanoseconds 123456789 must come out as .123456: the last three digits are cut, where
  // rounding would give .123457.
  const auto at = sys_days{2026y / 12 / 17} + 9h + 12min + 18s + 123456789ns;
  const auto midnight = sys_days{2026y / 1 / 1} + 0s;
  struct Case {
    system_clock::time_point at;
    Level level;
    bool colour;
    // The level is right-aligned to five characters, as " INFO" beside "ERROR", and with colour
    // the escape codes enclose that padding too.
    std::string expected;
  } cases[] = {
      {at, Level::info, false, "2026-12-17T09:12:18.123456Z  INFO murmelle_lib: Murmelle starting..."},
      {at, Level::warn, false, "2026-12-17T09:12:18.123456Z  WARN murmelle_lib: Murmelle starting..."},
      {at, Level::error, false, "2026-12-17T09:12:18.123456Z ERROR murmelle_lib: Murmelle starting..."},
      {at, Level::debug, false, "2026-12-17T09:12:18.123456Z DEBUG murmelle_lib: Murmelle starting..."},
      {at, Level::trace, false, "2026-12-17T09:12:18.123456Z TRACE murmelle_lib: Murmelle starting..."},
      {midnight, Level::info, false, "2026-01-01T00:00:00.000000Z  INFO murmelle_lib: Murmelle starting..."},
      {at, Level::info, true, "2026-12-17T09:12:18.123456Z \x1b[32m INFO\x1b[0m murmelle_lib: Murmelle starting..."},
      {at, Level::error, true, "2026-12-17T09:12:18.123456Z \x1b[31mERROR\x1b[0m murmelle_lib: Murmelle starting..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stamped_line(c.at, c.level, "murmelle_lib", "Murmelle starting...", c.colour), c.expected);
}

// With Match::prefix, "murmelle" covers "murmelle_lib" although the name goes on without "::";
// with Match::path it does not, and the level is off. Where two directives fit, the more specific
// one decides: murmelle_lib::keys::keyring gets debug, while murmelle_lib::history keeps info.
TEST(FilterMatch, PrefixAgainstPath) {
  struct Case {
    const char* directives;
    Match match;
    const char* target;
    Level level;
  } cases[] = {
      {"murmelle=info", Match::prefix, "murmelle_lib", Level::info},
      {"murmelle=info", Match::prefix, "murmelle_lib::history::service", Level::info},
      {"murmelle=info", Match::prefix, "murmelle", Level::info},
      {"murmelle=info", Match::prefix, "core_shell", Level::off},
      {"murmelle=info", Match::path, "murmelle_lib", Level::off},
      {"murmelle=info,murmelle_lib::keys=debug", Match::prefix, "murmelle_lib::keys::keyring", Level::debug},
      {"murmelle=info,murmelle_lib::keys=debug", Match::prefix, "murmelle_lib::history", Level::info},
      {"warn", Match::prefix, "anything", Level::warn},
  };
  for (const auto& c : cases) {
    auto filter = Filter::parse(c.directives, c.match);
    // Stops here on a failed parse, since the next line dereferences the filter.
    ASSERT_TRUE(filter) << c.directives;
    EXPECT_EQ(filter->level_for(c.target), c.level) << c.directives << " / " << c.target;
  }
}

// What one info and one debug line of a module target, and one error line of
// another target, come out as under a given environment.
TEST(InitStamped, FilterAndColourFromTheEnvironment) {
  // The time is the real clock's, so only the shape of the stamp is checked: six decimals, then
  // two spaces before INFO.
  const std::regex info_line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO murmelle_lib::history::service: opened\n)");
  struct Case {
    std::optional<std::string> filter;
    std::optional<std::string> no_colour;
    // Colour stays on for an unset or an empty NO_COLOR, even though the output goes to a file
    // here and not to a terminal.
    bool colour;
    bool info_shown;
    bool debug_shown;
    bool other_shown;
  } cases[] = {
      {std::nullopt, std::nullopt, true, true, false, false},
      {"", "", true, true, false, false},
      {"murmelle=loud", "1", false, true, false, false},  // unreadable: the default
      {"murmelle=debug", "1", false, true, true, false},
      {"error", "1", false, false, false, true},
      {"murmelle_lib::history=debug,core=error", "1", false, true, true, true},
      {"murmelle_lib=warn", "1", false, false, false, false},
  };
  for (const auto& c : cases) {
    set_env("BELMORIX_LOG", c.filter);
    set_env("NO_COLOR", c.no_colour);
    // Runs after both variables are set, and again for each case, so that the case's own
    // environment takes effect.
    init_stamped("murmelle=info");
    const auto output = written_by([] {
      const Logger history("murmelle_lib::history::service");
      history.info("opened");
      history.debug("rows: {}", 3);
      Logger("core").error("refused");
    });
    const std::string& out = output.out;
    const std::string what = c.filter.value_or("(unset)");
    EXPECT_EQ(output.err, "") << what;
    EXPECT_EQ(out.find("\x1b[") != std::string::npos, c.colour) << what << ": " << out;
    EXPECT_EQ(out.find("opened") != std::string::npos, c.info_shown) << what << ": " << out;
    EXPECT_EQ(out.find("rows: 3") != std::string::npos, c.debug_shown) << what << ": " << out;
    EXPECT_EQ(out.find("core: refused") != std::string::npos, c.other_shown) << what << ": " << out;
    // Colour codes would break the pattern, so only plain output is matched. Position 0 proves
    // that nothing was written before the line.
    if (!c.colour && c.info_shown) {
      std::smatch first;
      EXPECT_TRUE(std::regex_search(out, first, info_line) && first.position() == 0) << what << ": " << out;
    }
  }
  ::unsetenv("NO_COLOR");
  ::unsetenv("BELMORIX_LOG");
  ASSERT_TRUE(init("pellmoor"));  // the plain layout again, for the tests that follow
}

}  // namespace
}  // namespace core::log
