// configure/unconfigure of Codex CLI and Gemini CLI through the command
// surface, in a home directory of their own: the files they leave byte for
// byte, the backups, the modes, and the files they refuse to touch.

#include <sys/stat.h>

#include "hub/app/connections/shell_block_text.hpp"
#include "hub/tests/connections_fixture.hpp"

namespace pellmoor::connections {
namespace {

using core::json::Json;

// Runs the Codex CLI and Gemini CLI commands by name against files in an isolated home and
// compares the text and permission bits left on disk. A case plants a file with set(), sends the
// command with call() and reads the result back with file(), so input and outcome share one form.
// The fixture builds the hub's sections around its own certificate path, and the tests splice them
// between the user's settings. Codex is judged by its TOML file alone, Gemini by its JSON and the
// block in .bashrc.
const char* kCodex = ".codex/config.toml";
const char* kCodexBak = ".codex/config.toml.bak";
const char* kGemini = ".gemini/settings.json";
const char* kGeminiBak = ".gemini/settings.json.bak";

// How a file stands before or after a command: its text and mode, or absent.
// (No std::optional in the case tables: g++ 12 warns falsely on copies of them.)
struct File {
  File() = default;
  // A present but empty file, {"", 0644}, differs from an absent one: configure backs up the first
  // and has nothing to back up for the second.
  File(std::string text, unsigned mode) : exists(true), text(std::move(text)), mode(mode) {}
  bool exists = false;
  std::string text;
  unsigned mode = 0;
  // All three members count, so an absent file equals kAbsent because the default constructor
  // leaves the text empty and the mode 0.
  bool operator==(const File&) const = default;
};
// gtest prints failed comparisons through this; in octal, mode 0600 reads as 600 and not as 384.
std::ostream& operator<<(std::ostream& os, const File& f) {
  if (!f.exists) return os << "absent";
  return os << "\"" << f.text << "\" mode " << std::oct << f.mode;
}
const File kAbsent{};

class CodexGemini : public ConnectionCommands {
 protected:
  File file(const std::string& name) const {
    auto text = got(name);
    return text ? File{*text, mode_of(name)} : kAbsent;
  }
  // An absent file is left unwritten, not deleted, so the case needs a home where that name does
  // not exist yet.
  static void set(const std::string& name, const File& f) {
    if (f.exists) put(name, f.text, f.mode);
  }

  // Ends in one newline without a blank line, so a caller adds "\n" where another table follows.
  std::string otel() const {
    return "[otel]\nenvironment = \"production\"\n\n[otel.exporter.otlp-http]\n"
           "endpoint = \"https://127.0.0.1:4318/v1/logs\"\nprotocol = \"json\"\n\n"
           "[otel.exporter.otlp-http.headers]\nAuthorization = \"Bearer api-token\"\n\n"
           "[otel.exporter.otlp-http.tls]\nca-certificate = \"" +
           cert() + "\"\n";
  }
  // The indent is that of the member itself: with two spaces its fields sit at four and the
  // closing brace at two. No comma or newline follows the brace, so the text fits a last member as
  // well as one with others after it.
  static std::string telemetry(const std::string& indent) {
    const std::string i = indent + "  ";
    return "\"telemetry\": {\n" + i + "\"enabled\": true,\n" + i + "\"logPrompts\": false,\n" + i +
           "\"otlpEndpoint\": \"https://127.0.0.1:4318\",\n" + i + "\"otlpProtocol\": \"http\",\n" + i +
           "\"target\": \"local\",\n" + i + "\"useCollector\": true\n" + indent + "}";
  }
  // Built with the hub's own functions, so the tests judge when and where the block is written,
  // not its wording.
  std::string block() const { return shell_block(telemetry_env_vars("127.0.0.1", "api-token", cert())); }
};

// Already in the writer's form, with double quotes and a blank line between tables; otherwise
// removing [otel] could not give back the same bytes.
const std::string kForeignToml = "model = \"o3\"\n\n[profiles.fast]\nmodel = \"x\"\n";

TEST_F(CodexGemini, ConfigureAndUnconfigureCodex) {
  const std::string on = "Configured \u2014 OTLP \u2192 127.0.0.1:4318 \u2014 restart Codex CLI to apply";
  const std::string off = "Unconfigured \u2014 [otel] section removed";
  const std::string commented = "# mine\nmodel = 'o3'\n[profiles.fast]\nmodel = \"x\"\n";
  const std::string older = "[otel]\nextra = 1\n[otel.exporter.grpc]\nendpoint = \"x\"\n";
  // The hub's tables land after the top-level keys and before [profiles.fast]. From `commented`,
  // the # line is gone and 'o3' has become "o3", since the file is written anew from parsed
  // values.
  const std::string configured = "model = \"o3\"\n\n" + otel() + "\n[profiles.fast]\nmodel = \"x\"\n";
  struct Case {
    const char* command;
    const char* what;
    File before;
    std::string reply;  // the success message, or the error text
    File after, backup;
  };
  // Configuring leaves the file at 0600 even if it was 0644 or 0640, because it now holds the
  // bearer token; unconfiguring keeps the mode it finds. Backups are 0600 throughout. Text that
  // does not parse is refused before a backup is made. A file without [otel] still gets a backup
  // and the ordinary success message, while an absent one is reported as already unconfigured.
  const std::vector<Case> cases = {
      {"configure_codex", "absent", kAbsent, on, {otel(), 0600}, kAbsent},
      {"configure_codex", "empty", {"", 0644}, on, {otel(), 0600}, {"", 0600}},
      {"configure_codex", "foreign tables, comments dropped", {commented, 0640}, on, {configured, 0600},
       {commented, 0600}},
      {"configure_codex", "an older otel table", {older, 0600}, on, {otel(), 0600}, {older, 0600}},
      {"configure_codex", "not TOML", {"model = [\n", 0644},
       "Error while parsing array: encountered end-of-file at line 1 column 11", {"model = [\n", 0644}, kAbsent},
      // The backup is taken before the refusal; the file itself stays.
      {"configure_codex", "read-only", {kForeignToml, 0444}, "Permission denied", {kForeignToml, 0444},
       {kForeignToml, 0600}},
      {"unconfigure_codex", "absent", kAbsent, "Already unconfigured", kAbsent, kAbsent},
      {"unconfigure_codex", "configured", {configured, 0600}, off, {kForeignToml, 0600}, {configured, 0600}},
      {"unconfigure_codex", "no otel table", {kForeignToml, 0644}, off, {kForeignToml, 0644}, {kForeignToml, 0600}},
      {"unconfigure_codex", "not TOML", {"[otel\n", 0600},
       "Error while parsing table header: expected ']', saw '\\n' at line 1 column 6", {"[otel\n", 0600}, kAbsent},
  };
  for (const auto& c : cases) {
    // A new home for each case, made before the file is planted, so that no settings or backup
    // from the previous case can pass for this one's.
    const core::testing::IsolatedEnv fresh;
    set(kCodex, c.before);
    auto reply = call(c.command);
    // Success and error text are compared in the same place, so a command that fails unexpectedly
    // shows its own error in the test output.
    EXPECT_EQ(reply ? reply->get<std::string>() : reply.error(), c.reply) << c.command << ": " << c.what;
    EXPECT_EQ(file(kCodex), c.after) << c.command << ": " << c.what;
    EXPECT_EQ(file(kCodexBak), c.backup) << c.command << ": " << c.what;
  }
}

TEST_F(CodexGemini, ConfigureCodexThroughASymbolicLink) {
  put("dotfiles/codex.toml", kForeignToml);
  // The link's parent directory must exist before the link can be created; put() has only written
  // under dotfiles.
  ASSERT_TRUE(core::files::create_dirs(home() / ".codex"));
  fs::create_symlink(home() / "dotfiles" / "codex.toml", home() / kCodex);
  ASSERT_TRUE(call("configure_codex"));
  // Replacing the path by a rename would turn the link into a regular file and leave the user's
  // dotfiles copy stale; the write has to go through to the target.
  EXPECT_TRUE(fs::is_symlink(home() / kCodex));
  EXPECT_EQ(got("dotfiles/codex.toml"), "model = \"o3\"\n\n" + otel() + "\n[profiles.fast]\nmodel = \"x\"\n");
  ASSERT_TRUE(call("unconfigure_codex"));
  EXPECT_EQ(got("dotfiles/codex.toml"), kForeignToml);
}

TEST_F(CodexGemini, ConfigureGemini) {
  const std::string ok = "Configured \u2014 OTLP \u2192 127.0.0.1:4318 \u2014 restart Gemini CLI to apply";
  const std::string foreign = "{\n  \"theme\": \"dark\"\n}";
  struct Case {
    const char* what;
    File before;
    std::string reply;
    File after, backup;
    bool block;  // the shell block is written
  };
  // Unlike Codex, a new file gets 0644, an existing one keeps its mode and the backup takes the
  // original's mode. Members come out sorted at every depth, so {"b":2,"a":1} is written with "a"
  // first. An empty file counts as having no settings, not as bad JSON. Whenever the settings are
  // refused, .bashrc is not created either.
  const std::vector<Case> cases = {
      {"absent", kAbsent, ok, {"{\n  " + telemetry("  ") + "\n}", 0644}, kAbsent, true},
      {"empty", {"", 0600}, ok, {"{\n  " + telemetry("  ") + "\n}", 0600}, {"", 0600}, true},
      {"foreign members and an older telemetry",
       {R"({"zeta":[1,{"b":2,"a":1}],"telemetry":{"enabled":false,"other":1},"theme":"dark"})", 0644}, ok,
       {"{\n  " + telemetry("  ") + ",\n  \"theme\": \"dark\",\n  \"zeta\": [\n    1,\n    {\n      \"a\": 1,\n"
        "      \"b\": 2\n    }\n  ]\n}",
        0644},
       {R"({"zeta":[1,{"b":2,"a":1}],"telemetry":{"enabled":false,"other":1},"theme":"dark"})", 0644}, true},
      {"not JSON", {"{\"theme\":", 0644}, "", {"{\"theme\":", 0644}, kAbsent, false},
      {"not an object", {"[1]", 0644}, "~/.gemini/settings.json holds a JSON array, not an object",
       {"[1]", 0644}, kAbsent, false},
      {"read-only", {foreign, 0444}, "Permission denied", {foreign, 0444}, kAbsent, false},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    set(kGemini, c.before);
    auto reply = call("configure_gemini");
    // An empty expected reply marks a parse failure; just the prefix is compared, as the rest of
    // the message belongs to the JSON library.
    if (c.reply.empty()) {  // the JSON parser's own words
      ASSERT_FALSE(reply) << c.what;
      EXPECT_TRUE(reply.error().starts_with("[json.exception.parse_error")) << reply.error();
    } else {
      EXPECT_EQ(reply ? reply->get<std::string>() : reply.error(), c.reply) << c.what;
    }
    EXPECT_EQ(file(kGemini), c.after) << c.what;
    EXPECT_EQ(file(kGeminiBak), c.backup) << c.what;
    EXPECT_EQ(got(".bashrc"), c.block ? std::optional(block()) : std::nullopt) << c.what;
  }
}

TEST_F(CodexGemini, UnconfigureGemini) {
  const std::string ok = "Unconfigured \u2014 telemetry block + env vars removed";
  const std::string configured = "{\n  " + telemetry("  ") + ",\n  \"theme\": \"dark\"\n}";
  struct Case {
    const char* what;
    File before;
    std::string reply;
    File after;
    // False means the block must still stand in .bashrc after the command.
    bool block_removed;
  };
  // An array has no telemetry to remove, so "[1]" keeps its bytes and the command still succeeds.
  // Compact JSON is laid out anew even if it had no telemetry. Text that does not parse stops the
  // command before it reaches .bashrc.
  const std::vector<Case> cases = {
      {"absent", kAbsent, ok, kAbsent, true},
      {"configured", {configured, 0644}, ok, {"{\n  \"theme\": \"dark\"\n}", 0644}, true},
      {"no telemetry", {R"({"theme":"dark"})", 0600}, ok, {"{\n  \"theme\": \"dark\"\n}", 0600}, true},
      {"not an object", {"[1]", 0644}, ok, {"[1]", 0644}, true},
      {"not JSON", {"{", 0644}, "", {"{", 0644}, false},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    set(kGemini, c.before);
    set(".bashrc", File{"a\n" + block(), 0600});
    auto reply = call("unconfigure_gemini");
    if (c.reply.empty()) {
      ASSERT_FALSE(reply) << c.what;
      EXPECT_TRUE(reply.error().starts_with("[json.exception.parse_error")) << reply.error();
    } else {
      EXPECT_EQ(reply ? reply->get<std::string>() : reply.error(), c.reply) << c.what;
    }
    EXPECT_EQ(file(kGemini), c.after) << c.what;
    // The user's own line "a" has to survive in both outcomes.
    EXPECT_EQ(got(".bashrc"), c.block_removed ? "a\n" : "a\n" + block()) << c.what;
  }
}

// What the user had comes back byte for byte once the hub's part is gone.
TEST_F(CodexGemini, ConfigureThenUnconfigureKeepsTheUsersSettings) {
  // Sorted, indented by two and without a final newline, as the JSON writer leaves it; another
  // layout would not survive the round trip.
  const std::string gemini = "{\n  \"mcpServers\": {\n    \"x\": {\n      \"command\": \"npx\"\n    }\n  },\n"
                             "  \"theme\": \"dark\"\n}";
  // Mixed line endings on purpose: adding and removing the block must not turn the first line's
  // \r\n into \n.
  const std::string rc = "alias ll='ls -l'\r\nexport PATH=\"$HOME/bin:$PATH\"\n";
  put(kCodex, kForeignToml);
  put(kGemini, gemini);
  put(".bashrc", rc);
  // All four commands share one home, and both tools are configured before either is undone, so
  // one tool's removal must not disturb the other's files.
  for (const char* command : {"configure_codex", "configure_gemini", "unconfigure_codex", "unconfigure_gemini"}) {
    auto reply = call(command);
    ASSERT_TRUE(reply) << command << ": " << reply.error();
  }
  EXPECT_EQ(got(kCodex), kForeignToml);
  EXPECT_EQ(got(kGemini), gemini);
  EXPECT_EQ(got(".bashrc"), rc);
}

TEST_F(CodexGemini, WithoutAHomeDirectoryNothingIsTouched) {
  ScopedEnvVar no_home("HOME", "");
  for (const char* command : {"configure_codex", "unconfigure_codex", "configure_gemini", "unconfigure_gemini"}) {
    auto reply = call(command);
    ASSERT_FALSE(reply) << command;
    EXPECT_EQ(reply.error(), "Cannot find home directory") << command;
  }
  // The home is looked up before the session is used, so four refusals leave its record of calls
  // empty.
  EXPECT_TRUE(session_->calls().empty());
}

}  // namespace
}  // namespace pellmoor::connections
