/*
 * Checks the small shared helpers: base64, log throttling and tallying, error chains, JSON text
 * and log levels. The throttle and the tally run on a clock moved by hand, so their intervals are
 * exact and nothing waits. The last test works through the process environment, which it changes
 * before each log::init and clears at the end.
 */
#include <gtest/gtest.h>

#include "core/base/base64.hpp"
#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/base/log_tally.hpp"
#include "core/base/log_throttle.hpp"

namespace core {
namespace {

TEST(Base64, RoundTripsAndRejectsNonCanonicalText) {
  // Lengths 0 to 6 meet each possible padding twice or more; the explicit length 3 keeps the
  // leading NUL, which would otherwise end the string.
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3),
                                                    "past the short-text size"})
    EXPECT_EQ(base64::decode(base64::encode(s)), s);
  EXPECT_EQ(base64::encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64::encode("fo"), "Zm8=");
  // Padding must be complete and last, and the bits it leaves unused must be zero: in `Zh==` the
  // `h` is 33, binary 100001, whose low four bits belong to no byte, while `g` (100000) would
  // pass.
  for (const std::string bad : {"Zm8", "Zm9=Zm8=", "Zm=8", "Zm8-", "Zm9vYmF=", "Zh==", "Z===", "Zm 8="})
    EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
}

TEST(LogThrottle, LetsOneThroughPerIntervalAndCountsTheRest) {
  ManualClock clock(1'000);
  log::Throttle throttle(100, clock);
  EXPECT_EQ(throttle.admit(), 0u);
  // Each refusal is counted: these five at 1000 and one more at 1099 make the 6 that the admission
  // at 1100 hands back, which also sets the count to zero again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(throttle.admit(), std::nullopt);
  clock.advance(99);
  EXPECT_EQ(throttle.admit(), std::nullopt);
  clock.advance(1);
  EXPECT_EQ(throttle.admit(), 6u);
  clock.advance(500);
  EXPECT_EQ(throttle.admit(), 0u);
  EXPECT_EQ(log::Throttle::held_text(0), "");
  EXPECT_EQ(log::Throttle::held_text(6), " (6 more since the last report)");
}

TEST(LogTally, ReportsTheFirstAtOnceAndSumsTheRestOfTheInterval) {
  ManualClock clock(1'000);
  log::Tally tally(100, clock);
  EXPECT_EQ(tally.due(), std::nullopt);  // nothing to report
  EXPECT_EQ(tally.add(6), 6u);
  EXPECT_EQ(tally.add(3), std::nullopt);
  EXPECT_EQ(tally.add(4), std::nullopt);
  clock.advance(99);
  EXPECT_EQ(tally.due(), std::nullopt);
  clock.advance(1);
  // The sum is 3 + 4; the 6 went out at once. This report also opens a new interval at 1100, which
  // is why the 2 added next is held back.
  EXPECT_EQ(tally.due(), 7u);  // the interval's sum, without a new addition
  EXPECT_EQ(tally.due(), std::nullopt);
  EXPECT_EQ(tally.add(2), std::nullopt);
  EXPECT_EQ(tally.rest(), 2u);  // the last report takes what is left, whatever the time
  EXPECT_EQ(tally.rest(), std::nullopt);
  clock.advance(500);
  EXPECT_EQ(tally.add(1), 1u);
}

TEST(Error, ContextWrapsCause) {
  Result<int> r = fail("database is locked");
  auto wrapped = with_context(r, "insert event");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message(), "insert event");
  // The original error stays reachable as the cause, and chain() joins the messages from the
  // outermost to the innermost.
  ASSERT_NE(wrapped.error().cause(), nullptr);
  EXPECT_EQ(wrapped.error().cause()->message(), "database is locked");
  EXPECT_EQ(wrapped.error().chain(), "insert event: database is locked");
}

TEST(Json, TextForms) {
  json::OrderedJson o;
  o["z"] = 1;
  o["a"] = "\xe2\x80\x94";
  EXPECT_EQ(json::compact(o), "{\"z\":1,\"a\":\"\xe2\x80\x94\"}");
  EXPECT_EQ(json::compact(json::Json::parse(R"({"z":1,"a":[]})")), R"({"a":[],"z":1})");
  EXPECT_EQ(json::pretty(o), "{\n  \"z\": 1,\n  \"a\": \"\xe2\x80\x94\"\n}");
  EXPECT_EQ(json::compact(json::Json("\xff")), "\"\xef\xbf\xbd\"");  // invalid UTF-8 is replaced, not thrown
  EXPECT_EQ(json::try_parse("{oops"), std::nullopt);
}

TEST(LogFilter, DirectivesPickLevels) {
  using log::Level;
  // A target with no matching directive gets the bare level, or off when there is none. A name
  // also covers what follows it after `::`, so `pellmoor` matches `pellmoor::server` but not
  // `pellmoorx`.
  struct Case {
    std::string directives;
    std::string target;
    Level level;
  } cases[] = {
      {"", "pellmoor", Level::off},
      {"info", "anything", Level::info},
      {"pellmoor=debug,warn", "pellmoor", Level::debug},
      {"pellmoor=debug,warn", "other", Level::warn},
      {"pellmoor=debug", "pellmoor::server", Level::debug},
      {"pellmoor=debug", "pellmoorx", Level::off},
      {"pellmoor=debug,pellmoor=error", "pellmoor", Level::error},
  };
  for (const auto& c : cases) {
    auto f = log::Filter::parse(c.directives);
    ASSERT_TRUE(f) << c.directives;
    EXPECT_EQ(f->level_for(c.target), c.level) << c.directives << " / " << c.target;
  }
  EXPECT_FALSE(log::Filter::parse("pellmoor=loud"));
}

TEST(LogInit, AppTargetDefaultsToInfo) {
  ::setenv("BELMORIX_LOG", "other=debug", 1);
  // The variable names only `other`, so the target passed to init falls back to info.
  ASSERT_TRUE(log::init("pellmoor"));
  EXPECT_TRUE(log::Logger("pellmoor").enabled(log::Level::info));
  EXPECT_FALSE(log::Logger("pellmoor").enabled(log::Level::debug));
  EXPECT_TRUE(log::Logger("other").enabled(log::Level::debug));
  ::setenv("BELMORIX_LOG", "pellmoor=debug", 1);
  // A second init reads the variable anew and replaces the levels; an unknown level makes it fail.
  ASSERT_TRUE(log::init("pellmoor"));
  EXPECT_TRUE(log::Logger("pellmoor").enabled(log::Level::debug));
  ::setenv("BELMORIX_LOG", "pellmoor=nonsense", 1);
  EXPECT_FALSE(log::init("pellmoor"));
  ::unsetenv("BELMORIX_LOG");
}

}  // namespace
}  // namespace core
