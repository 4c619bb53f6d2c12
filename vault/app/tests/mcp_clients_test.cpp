// The vault's entry in the MCP clients' files, each case on a home of its
// own: what a client file holds afterwards, byte for byte, or the error text;
// and the launcher as Claude Code runs it, under the real /usr/bin/python3.

#include "vault/app/mcp_clients.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/temp_env.hpp"
#include "vault/app/mcp_launcher.hpp"

namespace lockmere::app {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::testing::file_mode;

// A home of the test's own, with PATH holding only a folder of the test's,
// so no program installed on the machine counts.
class ClientHome {
 public:
  // PATH is copied before the body points it at bin(), which starts out empty, so a program counts
  // as installed only when a test puts it there.
  ClientHome() : old_path_(std::getenv("PATH")) {
    fs::create_directories(bin());
    ::setenv("PATH", bin().c_str(), 1);
  }
  // Runs before env_ is torn down, so PATH no longer names the temporary folder by the time that
  // is done with.
  ~ClientHome() {
    if (old_path_) ::setenv("PATH", old_path_->c_str(), 1);
  }
  fs::path home() const { return env_.home(); }
  fs::path bin() const { return env_.root() / "bin"; }
  fs::path data() const { return env_.data_home() / "com.tindleworks.lockmere"; }
  fs::path cursor() const { return home() / ".cursor" / "mcp.json"; }
  fs::path claude() const { return home() / ".claude.json"; }

  // An ASSERT in here ends put alone, not the calling test: a failed write is recorded as a
  // failure, but the test goes on.
  void put(const fs::path& path, const std::string& text, mode_t mode = 0644) const {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(core::files::write_atomic(path, text, mode));
  }
  // Keeps "no file" apart from "empty file": the first is nullopt, the second an empty string.
  std::optional<std::string> read(const fs::path& path) const {
    if (!fs::exists(path)) return std::nullopt;
    return core::files::read_file(path).value();
  }
  // `text` with this home written as $HOME and lockmere-mcp's path as $BIN.
  std::string named(std::string text) const {
    // The first pair is spelled out because its type settles the list's; the second can then be
    // plain braces. The search resumes where the replacement was put in, and as neither
    // replacement contains a path, the loop ends.
    for (const auto& [from, to] : {std::pair{home().string(), std::string("$HOME")}, {mcp_binary_path(), "$BIN"}})
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    return text;
  }

 private:
  // Declared before old_path_, so it is built first and destroyed last; every path above is
  // derived from it.
  core::testing::IsolatedEnv env_;
  std::optional<std::string> old_path_;
};

// Folds both results into one comparable string: a success is its compact JSON, so a command with
// nothing to return reads "null", and a failure is its text after "error ".
std::string outcome(const ClientHome& h, const CommandResult& r) {
  return r ? h.named(core::json::compact(*r)) : "error " + h.named(r.error());
}

// Two-space indent, keys in alphabetical order and no newline at the end. The comparison is on
// bytes, so a change to the writer's layout shows up here.
constexpr const char* kCursorEntry =
    "{\n  \"mcpServers\": {\n    \"lockmere\": {\n      \"command\": \"$BIN\",\n      \"type\": \"stdio\"\n    }\n  "
    "}\n}";
// For the text {"mcpServers": {,}}: the inner brace is character 16 and the stray comma 17, hence
// column 17. The path in front tells the user which file to mend.
constexpr const char* kNotJson =
    "error $HOME/.cursor/mcp.json: [json.exception.parse_error.101] parse error at line 1, column 17: syntax error "
    "while parsing object key - unexpected ','; expected string literal";

// One run of a command against Cursor's file: the file before, the answer, the file after.
struct FileCase {
  const char* name;
  CommandResult (*command)(const std::string&);
  std::optional<std::string> before;  // none: no file
  // Both the mode the file is created with and the mode expected afterwards; where there was no
  // file before, the mode expected of the new one.
  mode_t mode;
  std::string answer;
  // Since none means "as before", a case with a file before cannot expect it to be gone
  // afterwards.
  std::optional<std::string> after;  // none: as before
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CursorFile : public ::testing::TestWithParam<FileCase> {};

// Checks the answer, then the file's presence and text, then its mode, so a refused command must
// also be shown to have left the file alone.
TEST_P(CursorFile, LeavesTheFile) {
  const auto& c = GetParam();
  ClientHome h;
  if (c.before) h.put(h.cursor(), *c.before, c.mode);
  EXPECT_EQ(outcome(h, c.command("cursor")), c.answer);
  auto after = h.read(h.cursor());
  // Optionals are compared, so a file that should not exist fails just as wrong text does. Only
  // the text read back goes through named; the expected text already says $BIN.
  EXPECT_EQ(after ? std::optional(h.named(*after)) : std::nullopt, c.after ? c.after : c.before);
  if (after) {
    EXPECT_EQ(file_mode(h.cursor()), c.mode);
  }
}

// Short names for the tables below, usable as the plain function pointers FileCase holds. Inside
// this namespace, remove means this one and not the C library's.
constexpr auto configure = configure_mcp_client;
constexpr auto remove = remove_mcp_client;

// An empty file, null and a null mcpServers all count as "no servers yet" and receive the entry.
// Anything else of the wrong shape is refused, with the file left as it was, rather than
// overwritten. Sorting applies to object keys alone: in OtherServers z, mcpServers, a come back as
// a, mcpServers, z, while the array [3, 1] keeps its order.
INSTANTIATE_TEST_SUITE_P(
    Configure, CursorFile,
    ::testing::Values(
        FileCase{"Absent", configure, std::nullopt, 0644, "null", kCursorEntry},
        FileCase{"Empty", configure, "", 0644, "null", kCursorEntry},
        FileCase{"EmptyObject", configure, "{}", 0600, "null", kCursorEntry},
        FileCase{"Null", configure, "null", 0644, "null", kCursorEntry},
        FileCase{"NullServers", configure, R"({"mcpServers": null})", 0644, "null", kCursorEntry},
        // Every object comes back with its keys in order; nothing is lost.
        FileCase{
            "OtherServers", configure,
            R"({"z": {"b": "é/ü", "a": 1.5}, "mcpServers": {"other": {"command": "x", "args": ["-v"]}}, "a": [3, 1]})",
            0640, "null",
            "{\n  \"a\": [\n    3,\n    1\n  ],\n  \"mcpServers\": {\n    \"lockmere\": {\n      \"command\": "
            "\"$BIN\",\n      \"type\": \"stdio\"\n    },\n    \"other\": {\n      \"args\": [\n        \"-v\"\n"
            "      ],\n      \"command\": \"x\"\n    }\n  },\n  \"z\": {\n    \"a\": 1.5,\n    \"b\": \"é/ü\"\n  }\n}"},
        // An older entry is replaced whole: no stale args stay.
        FileCase{"OursWithAnOldPath", configure,
                 R"({"mcpServers": {"lockmere": {"args": ["x"], "command": "/old/lockmere-mcp"}}})", 0644, "null",
                 kCursorEntry},
        FileCase{"Unparsable", configure, R"({"mcpServers": {,}})", 0644, kNotJson, std::nullopt},
        FileCase{"NotAnObject", configure, "[1]", 0644, "error $HOME/.cursor/mcp.json: not a JSON object",
                 std::nullopt},
        FileCase{"ServersNotAnObject", configure, R"({"mcpServers": "x"})", 0644,
                 "error $HOME/.cursor/mcp.json: mcpServers is not an object", std::nullopt},
        FileCase{"ReadOnly", configure, "{}", 0444, "error Permission denied", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a file that holds our entry is rewritten. NoServers keeps its odd spacing and its b before
// a, whereas OursAndAnother comes back indented and sorted. Unlike configure, remove accepts a
// missing file and does not create one. ReadOnly needs an entry in it, or there would be nothing
// to write and nothing to refuse.
INSTANTIATE_TEST_SUITE_P(
    Remove, CursorFile,
    ::testing::Values(
        FileCase{"AbsentStaysAbsent", remove, std::nullopt, 0644, "null", std::nullopt},
        // Nothing to take out: the user's layout is kept as it was.
        FileCase{"NoServers", remove, "{ \"b\": 1,   \"a\": 2 }\n", 0644, "null", std::nullopt},
        FileCase{"NullServers", remove, R"({"mcpServers": null})", 0644, "null", std::nullopt},
        FileCase{"OthersOnly", remove, R"({"mcpServers": {"other": {}}})", 0644, "null", std::nullopt},
        FileCase{"OursAndAnother", remove,
                 R"({"mcpServers": {"lockmere": {"command": "y"}, "other": {"command": "x"}}, "b": 1})", 0600, "null",
                 "{\n  \"b\": 1,\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"x\"\n    }\n  }\n}"},
        FileCase{"Unparsable", remove, R"({"mcpServers": {,}})", 0644, kNotJson, std::nullopt},
        FileCase{"ReadOnly", remove, R"({"mcpServers": {"lockmere": {}}})", 0444, "error Permission denied",
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(McpClients, UnknownIdsAndAMissingHomeAreRefusedWithoutWriting) {
  ClientHome h;
  // Ids match exactly, case included, so "Cursor" is not "cursor". The empty id gives a message
  // that ends right after the colon and space.
  for (const char* id : {"Cursor", "vscode", ""}) {
    EXPECT_EQ(outcome(h, configure_mcp_client(id)), std::string("error Unknown client: ") + id);
    EXPECT_EQ(outcome(h, remove_mcp_client(id)), std::string("error Unknown client: ") + id);
  }
  // The fixture's bin folder lies outside the home, so anything found here would have been written
  // by the commands.
  EXPECT_TRUE(fs::is_empty(h.home()));
  ::unsetenv("HOME");
  // The id is a known one now, so the error can only come from the home. Detection fails as well,
  // rather than listing every client as not installed.
  EXPECT_EQ(outcome(h, configure_mcp_client("cursor")), "error No home dir");
  EXPECT_EQ(outcome(h, remove_mcp_client("cursor")), "error No home dir");
  EXPECT_EQ(outcome(h, detect_mcp_clients()), "error No home dir");
}

// A Claude Code state of many members, as real ones are: configure adds only
// the entry, and remove gives back the very bytes it started from.
TEST(McpClients, ConfigureThenRemoveGivesBackALargeClaudeStateByteForByte) {
  ClientHome h;
  // Starts with another server in place, so removing ours does not leave mcpServers empty.
  Json state = {{"numStartups", 412}, {"theme", "dark"}, {"mcpServers", {{"github", {{"command", "gh-mcp"}}}}}};
  // A quarter is exact in binary, so the costs survive parsing and printing unchanged: i = 3 gives
  // 0.75. The nested braces of history make an array holding one object.
  for (int i = 0; i < 3000; ++i)
    state["projects"]["/home/u/src/p" + std::to_string(i)] = {
        {"allowedTools", {"Bash(git:*)", "Edit"}},
        {"lastCost", i * 0.25},
        {"history", {{{"display", "fix ✓ " + std::to_string(i)}}}}};
  // The bytes can only come back because the file starts in the writer's own layout; a file laid
  // out by hand would return reformatted, as OursAndAnother shows.
  const std::string before = core::json::pretty(state);
  h.put(h.claude(), before, 0600);

  ASSERT_EQ(outcome(h, configure_mcp_client("claude-code")), "null");
  Json configured = Json::parse(*h.read(h.claude()));
  const std::string launcher = (h.data() / "mcp_proxy.py").string();
  // Claude Code is given python3 with the launcher as its argument, where Cursor's entry names the
  // binary itself.
  EXPECT_EQ(configured["mcpServers"]["lockmere"],
            Json({{"args", {launcher}}, {"command", "/usr/bin/python3"}, {"type", "stdio"}}));
  // With our entry taken out again the rest must equal the starting state, which shows that
  // configure changed nothing else.
  configured["mcpServers"].erase("lockmere");
  EXPECT_EQ(configured, state);

  ASSERT_EQ(outcome(h, remove_mcp_client("claude-code")), "null");
  EXPECT_EQ(*h.read(h.claude()), before);
  EXPECT_EQ(file_mode(h.claude()), 0600u);
}

// One home and what detection should say about it.
struct DetectCase {
  const char* name;
  // Fills the home before detection runs. A plain function pointer, so the lambdas in the table
  // cannot capture and get the home as their argument.
  void (*arrange)(const ClientHome&);
  const char* installed_configured;  // per client in table order: i (installed) and c (configured), or -
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectClients : public ::testing::TestWithParam<DetectCase> {};

// Boils the reply down to two characters per client, separated by spaces. With a folder for each
// client and no entries the result is "i- i- i- i-".
TEST_P(DetectClients, ReportsEachClient) {
  ClientHome h;
  GetParam().arrange(h);
  auto r = detect_mcp_clients();
  ASSERT_TRUE(r) << r.error();
  std::string flags;
  for (const auto& c : *r) {
    if (!flags.empty()) flags += ' ';
    flags += c["app_installed"].get<bool>() ? "i" : "-";
    flags += c["configured"].get<bool>() ? "c" : "-";
  }
  EXPECT_EQ(flags, GetParam().installed_configured);
}

// Written with the execute bits set, as an installed program would be.
void program(const ClientHome& h, const fs::path& path) { h.put(path, "#!/bin/sh\n", 0755); }

INSTANTIATE_TEST_SUITE_P(
    Homes, DetectClients,
    ::testing::Values(DetectCase{"Nothing", [](const ClientHome&) {}, "-- -- -- --"},
                      DetectCase{"Folders",
                                 [](const ClientHome& h) {
                                   for (auto d : {".claude", ".cursor", ".codeium/windsurf"})
                                     fs::create_directories(h.home() / d);
                                   // Claude Desktop's folder is under the configuration folder,
                                   // which sits beside the home and not in it.
                                   fs::create_directories(h.home().parent_path() / "config" / "Claude");
                                 },
                                 "i- i- i- i-"},
                      DetectCase{"ProgramsOnPath",
                                 [](const ClientHome& h) {
                                   for (auto p : {"claude", "claude-desktop", "cursor", "windsurf"})
                                     program(h, h.bin() / p);
                                 },
                                 "i- i- i- i-"},
                      DetectCase{"ClaudeInLocalBin",
                                 [](const ClientHome& h) { program(h, h.home() / ".local/bin/claude"); },
                                 "i- -- -- --"},
                      // Only an object under mcpServers.lockmere is an entry; a broken file is just not configured.
                      DetectCase{"Entries",
                                 [](const ClientHome& h) {
                                   // An empty object is enough to be configured. The file alone
                                   // does not make Claude Code installed, hence "-c"; for the
                                   // other three, put also creates the application's folder, hence
                                   // their "i".
                                   h.put(h.claude(), R"({"mcpServers": {"lockmere": {}}})");
                                   h.put(h.home().parent_path() / "config/Claude/claude_desktop_config.json",
                                         R"({"mcpServers": {"lockmere": "text"}})");
                                   // Here lockmere is an object, but the trailing comma and the
                                   // missing last brace make the whole file unparsable.
                                   h.put(h.cursor(), R"({"mcpServers": {"lockmere": {},})");
                                   h.put(h.home() / ".codeium/windsurf/mcp_config.json",
                                         R"({"mcpServers": {"lockmere": ["x"]}})");
                                 },
                                 "-c i- i- i-"}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe at a client's file, or behind the user's own link there,
// is refused at once: a plain read would wait on it for a writer.
TEST(McpClients, APipeAtAClientsFileIsRefusedAtOnce) {
  struct Case {
    const char* id;
    CommandResult (*command)(const std::string&);
    const char* file;  // under the home, or "@" for Claude Desktop's under the configuration folder
    bool behind_link;
  };
  const std::vector<Case> cases = {
      {"claude-code", configure, ".claude.json", false},
      {"claude-desktop", configure, "@", false},
      {"cursor", configure, ".cursor/mcp.json", false},
      {"cursor", configure, ".cursor/mcp.json", true},
      {"cursor", remove, ".cursor/mcp.json", false},
      {"windsurf", configure, ".codeium/windsurf/mcp_config.json", false},
  };
  // A fresh home for each case, so no pipe or link is left over for the next.
  for (const auto& c : cases) {
    ClientHome h;
    // Made into a std::string so that the text is compared and not the pointers.
    const fs::path file = std::string(c.file) == "@"
                              ? h.home().parent_path() / "config" / "Claude" / "claude_desktop_config.json"
                              : h.home() / c.file;
    // With a link, the pipe lies in the user's dotfiles folder and the client's own path merely
    // points to it.
    const fs::path pipe = c.behind_link ? h.home() / "dotfiles" / "mcp.json" : file;
    ASSERT_TRUE(core::testing::make_fifo(pipe));
    if (c.behind_link) {
      fs::create_directories(file.parent_path());
      fs::create_symlink(pipe, file);
    }
    // The outer result says whether the command came back at all, the inner one what it answered;
    // hence the two checks that follow.
    auto reply = core::testing::answers_at_once({pipe}, [&] { return c.command(c.id); });
    ASSERT_TRUE(reply) << c.id << " " << c.file << ": hung on the pipe";
    // The message names the client's file even when the pipe is behind a link, so it shows the
    // path the client is known by.
    EXPECT_EQ(outcome(h, *reply), "error " + h.named(file.string()) + ": Is a named pipe, not a regular file")
        << c.id << " " << c.file;
    // The pipe must still be there: a refused command may not put a regular file in its place.
    EXPECT_TRUE(fs::is_fifo(pipe)) << c.id << " " << c.file;
  }
  // Detection only looks: a client whose file is a pipe is not configured.
  ClientHome h;
  ASSERT_TRUE(core::testing::make_fifo(h.cursor()));
  auto detected = core::testing::answers_at_once({h.cursor()}, [] { return detect_mcp_clients(); });
  ASSERT_TRUE(detected) << "detect_mcp_clients hung on the pipe";
  ASSERT_TRUE(*detected) << detected->error();
  // Index 2 is Cursor in table order. Detection as a whole still succeeds; the pipe affects this
  // one flag.
  EXPECT_EQ((**detected)[2]["configured"], false);
}

TEST(McpClients, DetectNamesTheClientsAndTheirFilesInTableOrder) {
  ClientHome h;
  auto r = detect_mcp_clients();
  ASSERT_TRUE(r) << r.error();
  std::string rows;
  for (const auto& c : *r)
    rows += c["id"].get<std::string>() + " " + c["name"].get<std::string>() + " " + c["icon"].get<std::string>() + " " +
            h.named(c["config_path"].get<std::string>()) + "\n";
  // Pins the ids, the labels and the order that DetectClients and the index 2 above rely on. The
  // configuration folder is outside the home, so named does not shorten Claude Desktop's path.
  EXPECT_EQ(rows,
            "claude-code Claude Code 🤖 $HOME/.claude.json\n"
            "claude-desktop Claude Desktop 🖥️ " +
                (h.home().parent_path() / "config").string() +
                "/Claude/claude_desktop_config.json\n"
                "cursor Cursor 🔵 $HOME/.cursor/mcp.json\n"
                "windsurf Windsurf 🌊 $HOME/.codeium/windsurf/mcp_config.json\n");
}

TEST(McpClients, ConfigureCreatesTheFoldersOfAnAbsentApplication) {
  ClientHome h;
  ASSERT_EQ(outcome(h, configure_mcp_client("windsurf")), "null");
  // The second call meets its own entry and must end with the same file, not a second entry.
  ASSERT_EQ(outcome(h, configure_mcp_client("windsurf")), "null");
  EXPECT_EQ(h.named(*h.read(h.home() / ".codeium/windsurf/mcp_config.json")), kCursorEntry);
  // A file where the folder should be: the operating system's words.
  h.put(h.home() / ".cursor", "");
  // Only the prefix, six characters long, is compared, since the rest is the system's wording.
  EXPECT_EQ(outcome(h, configure_mcp_client("cursor")).substr(0, 6), "error ");
  EXPECT_TRUE(fs::is_regular_file(h.home() / ".cursor"));
}

TEST(McpClients, SnippetNamesTheLauncherItWrote) {
  ClientHome h;
  auto r = get_mcp_snippet();
  ASSERT_TRUE(r);
  const std::string launcher = (h.data() / "mcp_proxy.py").string();
  EXPECT_EQ(r->get<std::string>(),
            "{\n  \"mcpServers\": {\n    \"lockmere\": {\n      \"args\": [\n        \"" + launcher +
                "\"\n      ],\n      \"command\": \"/usr/bin/python3\",\n      \"type\": \"stdio\"\n"
                "    }\n  }\n}");
  // Asking for the snippet also writes the launcher, so the text handed to the user names a file
  // that already exists.
  EXPECT_EQ(*h.read(launcher), mcp_proxy_script(mcp_binary_path()));
  EXPECT_EQ(file_mode(launcher), 0755u);
}

// Given the running program's path, the last component is swapped for lockmere-mcp; without one,
// the answer falls back to a bin folder, of which only the ending is checked.
TEST(McpLauncher, BinaryPathIsBesideTheProgramElseUnderThePrefix) {
  EXPECT_EQ(mcp_binary_path_beside(fs::path("/opt/lm/bin/lockmere")), "/opt/lm/bin/lockmere-mcp");
  EXPECT_TRUE(mcp_binary_path_beside(std::nullopt).ends_with("/bin/lockmere-mcp"));
}

// The launcher run by python3 for a program that is not there: one JSON-RPC
// error line that names the path, read back exactly, and status 1.
TEST(McpLauncher, MissingProgramAnswersOneErrorLineForAnyPath) {
  core::testing::TempDir dir;
  // The path ends up inside Python source, so these names try what could break a literal: quotes,
  // backslashes, a newline, a tab, triple quotes, non-ASCII text and a lone backslash at the end.
  for (std::string name : {"plain", "quote\" and \\back\\", "new\nline\ttab",
                           "\"; import os; os.system(\"touch pwned\")#", "r\"\"\"x", "naïve ✓", "\\"}) {
    const std::string binary = (dir.path() / name).string();
    const fs::path script = dir.path() / "proxy.py";
    ASSERT_TRUE(core::files::write_atomic(script, mcp_proxy_script(binary), 0755));
    auto r = core::testing::run_command({"/usr/bin/python3", script.string()});
    EXPECT_EQ(r.exit_code, 1) << name;
    // Compared as text, spacing included; the id is null, as the error answers no particular
    // request.
    const std::string prefix = R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32000, "message": )";
    ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
    ASSERT_TRUE(r.out.ends_with("}}\n")) << r.out;
    // Parsing fails on anything after the first value, so this also shows that there is one
    // message only. A newline in the path has to arrive escaped and turn back into the same
    // character.
    EXPECT_EQ(Json::parse(r.out)["error"]["message"], "Lockmere not found at " + binary + ". Is the app installed?");
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  }
}

// Present: python3 becomes the program (same process, no arguments) and the
// program reads what was written to the launcher.
TEST(McpLauncher, PresentProgramReplacesTheLauncher) {
  core::testing::TempDir dir;
  const fs::path binary = dir.path() / "lockmere mcp \"x\"";
  // Prints its process id, its argument count and the first line of its input, which are the three
  // things the launcher must hand on correctly.
  ASSERT_TRUE(core::files::write_atomic(binary, "#!/bin/sh\nread line\necho \"$$ $# $line\"\n", 0755));
  const fs::path script = dir.path() / "proxy.py";
  ASSERT_TRUE(core::files::write_atomic(script, mcp_proxy_script(binary.string()), 0755));
  // The argument after the -c text becomes $0, here the launcher. The shell prints its process id
  // and then execs python3, which keeps that id; if the launcher started a child instead, the
  // second id would differ. With id 4711 the output is "4711" and then "4711 0 initialize".
  auto r = core::testing::run_command({"/bin/sh", "-c", "echo $$; exec /usr/bin/python3 \"$0\"", script.string()},
                                      "initialize\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const auto pid = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(r.out, pid + "\n" + pid + " 0 initialize\n");
}

}  // namespace
}  // namespace lockmere::app
