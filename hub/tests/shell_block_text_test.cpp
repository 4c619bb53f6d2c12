// The shell block's text and the rebuilds that put it into a start-up file
// and take it out again: every line that is not the hub's stays.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/connections/shell_block_text.hpp"

namespace pellmoor::connections {
namespace {

const std::string kStart(kBlockStart);
const std::string kEnd(kBlockEnd);

// An older block, with other values, as it sits in a user's file.
const std::string kOld = kStart + "\nexport OTEL_EXPORTER_OTLP_ENDPOINT='https://old:4318'\n" + kEnd + "\n";

std::string new_block() { return shell_block(telemetry_env_vars("hub.lan", "tok", "/d/tls/server.crt")); }

TEST(ShellBlockText, HoldsTheSevenExportsBetweenTheMarkers) {
  EXPECT_EQ(new_block(),
            "# >>> Pellmoor OTLP telemetry >>>\n"
            "export OTEL_EXPORTER_OTLP_ENDPOINT='https://hub.lan:4318'\n"
            "export OTEL_EXPORTER_OTLP_PROTOCOL='http/json'\n"
            "export OTEL_EXPORTER_OTLP_HEADERS='Authorization=Bearer tok'\n"
            "export NODE_EXTRA_CA_CERTS='/d/tls/server.crt'\n"
            "export OTEL_TRACES_EXPORTER='otlp'\n"
            "export OTEL_METRICS_EXPORTER='otlp'\n"
            "export OTEL_LOGS_EXPORTER='otlp'\n"
            "# <<< Pellmoor OTLP telemetry <<<\n");
}

// bash reads back exactly the values, whatever quotes, blanks, dollars or
// backslashes they hold.
TEST(ShellBlockText, BashReadsBackTheValues) {
  core::testing::TempDir dir;
  const std::string cert = "/home/o'neil/$HOME `x` \\n \"q\"/server.crt";
  const auto rc = dir.path() / "rc";
  ASSERT_TRUE(core::files::write_atomic(rc, shell_block(telemetry_env_vars("h", "t", cert)), 0600));
  auto done = core::proc::run(
      {.argv = {"bash", "-c", "set -e; . \"$1\"; printf '%s|%s' \"$NODE_EXTRA_CA_CERTS\" \"$OTEL_EXPORTER_OTLP_HEADERS\"",
                "bash", rc.string()}});
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_TRUE(done->status.success()) << done->err;
  EXPECT_EQ(done->out, cert + "|Authorization=Bearer t");
}

TEST(ShellBlockText, PutsTheBlockInPlaceOrAppendsIt) {
  const std::string b = new_block();
  struct Case {
    const char* what;
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", b},
      {"no final newline", "a\nb", "a\nb\n" + b},
      {"line ends kept without a block", "a\r\nb\r\n", "a\r\nb\r\n" + b},
      {"replaced in place", "a\n" + kOld + "b\n", "a\n" + b + "b\n"},
      {"markers with blanks", "a\n  " + kStart + "\t\nexport X=1\n\t" + kEnd + "  \nb", "a\n" + b + "b"},
      {"carriage returns", "a\r\n" + kStart + "\r\nexport X=1\r\n" + kEnd + "\r\nb\r\n", "a\r\n" + b + "b\r\n"},
      {"marker quoted in a line", "echo '" + kStart + "'\n", "echo '" + kStart + "'\n" + b},
      {"start without end keeps the rest", "a\n" + kStart + "\nexport OLD=1\nb\n", "a\nexport OLD=1\nb\n" + b},
      {"end without start", "a\n" + kEnd + "\nb", "a\nb\n" + b},
      {"a second block goes", "a\n" + kOld + "m\n" + kOld + "z\n", "a\n" + b + "m\nz\n"},
      {"a start left open before a block", "a\n" + kStart + "\nx\n" + kOld + "z\n", "a\nx\n" + b + "z\n"},
      {"bytes that are not UTF-8", "\xff\xfe\n" + kOld, "\xff\xfe\n" + b},
  };
  for (const auto& c : cases) EXPECT_EQ(with_block(c.text, b), c.expected) << c.what;
}

TEST(ShellBlockText, TakesOutTheBlockAndOneBlankLineAfterIt) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> expected;
  };
  const std::string older = "# Pellmoor OTLP telemetry for Claude Code\nexport OTEL_EXPORTER_OTLP_ENDPOINT=x\n";
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt},
      {"no block", "a\nb", std::nullopt},
      {"marker quoted in a line", "echo '" + kStart + "'\n", std::nullopt},
      {"the older unmarked block", older, std::nullopt},
      {"one blank line goes", "a\n" + kOld + "\n\nb\n", "a\n\nb\n"},
      {"a blank of white space", "a\n" + kOld + " \t\nb", "a\nb"},
      {"no blank after it", "a\n" + kOld + "b\n", "a\nb\n"},
      {"carriage returns", "a\r\n" + kStart + "\r\nx\r\n" + kEnd + "\r\nb\r\n", "a\r\nb\r\n"},
      {"start without end keeps the rest", "a\n" + kStart + "\nexport OLD=1\n\nb\n", "a\nexport OLD=1\n\nb\n"},
      {"every block", kOld + "m\n" + kOld, "m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_block(c.text), c.expected) << c.what;
}

TEST(ShellBlockText, PuttingInAndTakingOutGivesBackTheUsersBytes) {
  for (const std::string text : {"", "a\n", "a\r\n\r\nb\r\n", "x=1\n\n", "\xff\tq\n"}) {
    const std::string with = with_block(text, new_block());
    EXPECT_TRUE(has_block(with));
    EXPECT_EQ(without_block(with), text) << text;
  }
}

TEST(ShellBlockText, OnlyAWholeBlockCounts) {
  EXPECT_TRUE(has_block("a\n" + kOld));
  EXPECT_TRUE(has_block("  " + kStart + "\r\n" + kEnd));
  EXPECT_FALSE(has_block("a\n" + kStart + "\nexport X=1\n"));
  EXPECT_FALSE(has_block("echo '" + kStart + "'\necho '" + kEnd + "'\n"));
  EXPECT_FALSE(has_block(""));
}

}  // namespace
}  // namespace pellmoor::connections
