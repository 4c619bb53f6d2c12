// configure_goose / unconfigure_goose through the command surface: the block
// in the login shell's start-up file, the login session's variables, and the
// start-up files that are never replaced.

#include <functional>
#include <tuple>

#include "hub/app/connections/shell_block_text.hpp"
#include "hub/tests/connections_fixture.hpp"

namespace pellmoor::connections {
namespace {

const std::vector<std::string> kNames = {"OTEL_EXPORTER_OTLP_ENDPOINT", "OTEL_EXPORTER_OTLP_PROTOCOL",
                                         "OTEL_EXPORTER_OTLP_HEADERS",  "NODE_EXTRA_CA_CERTS",
                                         "OTEL_TRACES_EXPORTER",        "OTEL_METRICS_EXPORTER",
                                         "OTEL_LOGS_EXPORTER"};

class ShellBlockCommands : public ConnectionCommands {
 protected:
  std::string block(const std::string& host = "127.0.0.1") const {
    return shell_block(telemetry_env_vars(host, "api-token", cert()));
  }
  std::vector<std::string> sets(const std::string& host = "127.0.0.1") const {
    std::vector<std::string> calls;
    for (const auto& var : telemetry_env_vars(host, "api-token", cert()))
      calls.push_back("set " + var.name + "=" + var.value);
    return calls;
  }
  static std::vector<std::string> unsets() {
    std::vector<std::string> calls;
    for (const auto& name : kNames) calls.push_back("unset " + name);
    return calls;
  }
};

TEST_F(ShellBlockCommands, ConfigureGoose) {
  const std::string ok = "Configured \u2014 OTLP env vars \u2192 127.0.0.1:4318 \u2014 restart shell to apply";
  struct Case {
    const char* what;
    std::optional<std::string> before;
    mode_t mode;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"absent", std::nullopt, 0, block()},
      {"empty", "", 0644, block()},
      {"two lines without a final newline", "a\nb", 0644, "a\nb\n" + block()},
      {"an older block between other lines", "a\n" + block("old.lan") + "b\n", 0600, "a\n" + block() + "b\n"},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    if (c.before) put(".bashrc", *c.before, c.mode);
    auto reply = call("configure_goose");
    ASSERT_TRUE(reply) << c.what << ": " << reply.error();
    EXPECT_EQ(*reply, ok);
    EXPECT_EQ(got(".bashrc"), c.after) << c.what;
    // It holds the bearer token now.
    EXPECT_EQ(mode_of(".bashrc"), 0600u) << c.what;
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i)
    for (const auto& call : sets()) expected.push_back(call);
  EXPECT_EQ(session_->calls(), expected);
}

TEST_F(ShellBlockCommands, AStartUpFileThatCannotBeRewrittenStaysAndTheSessionIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a directory in its place", [&] { ASSERT_TRUE(core::files::create_dirs(home() / ".bashrc")); },
       "Is a directory"},
      {"read-only", [&] { put(".bashrc", "a\n" + block(), 0444); }, "Permission denied"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"configure_goose", "unconfigure_goose"}) {
      const core::testing::IsolatedEnv fresh;
      c.make();
      const auto before = got(".bashrc");
      auto reply = call(command);
      ASSERT_FALSE(reply) << c.what << " " << command;
      EXPECT_EQ(reply.error(), c.error) << c.what << " " << command;
      EXPECT_EQ(got(".bashrc"), before) << c.what << " " << command;
    }
  }
  EXPECT_TRUE(session_->calls().empty());
}

// A host from a hand-edited settings file must not break out of its line.
TEST_F(ShellBlockCommands, AValueWithALineBreakIsRefused) {
  write_settings(R"({"agent_ports":{},"advertised_host":"h\nexport EVIL=1"})");
  put(".bashrc", "a\n");
  auto reply = call("configure_goose");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "the value of OTEL_EXPORTER_OTLP_ENDPOINT holds a line break or a NUL");
  EXPECT_EQ(got(".bashrc"), "a\n");
  EXPECT_TRUE(session_->calls().empty());
}

TEST_F(ShellBlockCommands, UnconfigureGoose) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  const std::vector<Case> cases = {
      {"absent: nothing is created", std::nullopt, std::nullopt},
      {"no block: left as it is", "a\r\nb", "a\r\nb"},
      {"block and one blank line", "a\n" + block() + "\n\nb\n", "a\n\nb\n"},
      {"the older unmarked block stays", "# Pellmoor OTLP telemetry for Claude Code\nexport X=1\n",
       "# Pellmoor OTLP telemetry for Claude Code\nexport X=1\n"},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    if (c.before) put(".bashrc", *c.before, 0640);
    auto reply = call("unconfigure_goose");
    ASSERT_TRUE(reply) << c.what << ": " << reply.error();
    EXPECT_EQ(*reply, "Unconfigured \u2014 OTLP env vars removed");
    EXPECT_EQ(got(".bashrc"), c.after) << c.what;
    if (c.after) {
      EXPECT_EQ(mode_of(".bashrc"), 0640u) << c.what;
    }
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i)
    for (const auto& call : unsets()) expected.push_back(call);
  EXPECT_EQ(session_->calls(), expected);
}

TEST_F(ShellBlockCommands, TheLoginShellPicksTheFile) {
  for (const auto& [shell, file, other] : {std::tuple{"/usr/bin/zsh", ".zshrc", ".bashrc"},
                                          std::tuple{"/bin/bash", ".bashrc", ".zshrc"},
                                          std::tuple{"/bin/dash", ".bashrc", ".zshrc"}}) {
    ScopedEnvVar login_shell("SHELL", shell);
    const core::testing::IsolatedEnv fresh;
    ASSERT_TRUE(call("configure_goose"));
    EXPECT_EQ(got(file), block()) << shell;
    EXPECT_FALSE(got(other)) << shell;
    ASSERT_TRUE(call("unconfigure_goose"));
    EXPECT_EQ(got(file), "") << shell;
  }
}

// Goose and Gemini CLI share the block: either one's Disable removes it.
TEST_F(ShellBlockCommands, GeminiAndGooseShareTheBlock) {
  put(".bashrc", "a\n");
  ASSERT_TRUE(call("configure_gemini"));
  EXPECT_EQ(got(".bashrc"), "a\n" + block());
  ASSERT_TRUE(call("configure_goose"));
  EXPECT_EQ(got(".bashrc"), "a\n" + block());
  ASSERT_TRUE(call("unconfigure_goose"));
  EXPECT_EQ(got(".bashrc"), "a\n");
}

}  // namespace
}  // namespace pellmoor::connections
