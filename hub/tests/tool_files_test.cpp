// Reading and writing back the JSON files of agent tools, and the probes the
// connection commands share.

#include "hub/app/connections/tool_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/tests/tool_home_fixture.hpp"

namespace pellmoor::connections {
namespace {

namespace fs = std::filesystem;
using core::testing::file_mode;

// The starting text `{not json` fails at its third character: after the brace an n could begin
// null, and the o that follows rules that out, so the last read is '{no'. Both the write and the
// load table expect this exact text.
constexpr const char* kNotJsonMessage =
    "[json.exception.parse_error.101] parse error at line 1, column 3: syntax error while parsing object key - "
    "invalid literal; last read: '{no'; expected string literal";

// Folds success and the error's message into one string, so a case needs a single expected
// outcome.
std::string shown(const core::Status& s) { return s ? "ok" : "error \"" + s.error().message() + "\""; }

// A document whose members are out of order at every depth, with the
// values a rewrite must not change.
const Json kWritten = Json::parse(R"({"z": {"y": 1, "b": [2.5, "\u00e9", null]}, "a": true, "m": {}})");
constexpr const char* kWrittenText =
    "{\n  \"a\": true,\n  \"m\": {},\n  \"z\": {\n    \"b\": [\n      2.5,\n      \"\u00e9\",\n      null\n    ],\n"
    "    \"y\": 1\n  }\n}";

// What stands at the path before the write; symlink is a link there to a real file kept in another
// folder.
enum class Start { absent, file, directory, symlink };

struct WriteCase {
  const char* name;
  Start start;
  const char* before;  // the starting file's text
  mode_t mode;         // and its mode
  Holds holds;
  std::string outcome;                  // "ok" or the error
  std::optional<std::string> after;     // the file's text afterwards (none: as before)
  std::optional<std::string> backup;    // settings.json.bak afterwards (none: absent)
  // Expected of the backup as well as of the file; not looked at when a directory stands at the
  // path.
  unsigned after_mode;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteJsonSafe : public ToolHome, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteJsonSafe, StartingFileGivesItsResult) {
  const auto& c = GetParam();
  const fs::path path = home() / "tool" / "conf" / "settings.json";
  // Where the bytes really lie. It differs from `path` in the symlink case alone, so the checks
  // below read the linked file directly.
  fs::path file = path;
  switch (c.start) {
    case Start::absent: break;
    case Start::file: put(path, c.before, c.mode); break;
    case Start::directory: fs::create_directories(path); break;
    case Start::symlink:
      file = home() / "dotfiles" / "settings.json";
      put(file, c.before, c.mode);
      fs::create_directories(path.parent_path());
      fs::create_symlink(file, path);
      break;
  }
  EXPECT_EQ(shown(write_json_safe(path, kWritten, c.holds)), c.outcome);
  // The backup is expected beside the path that was asked for, even when that path is a link into
  // another folder.
  EXPECT_EQ(contents(home() / "tool" / "conf" / "settings.json.bak"), c.backup);
  if (c.backup) {
    // A backup may not be more open than the file: the token file that starts at 0666 must leave
    // both at 0600.
    EXPECT_EQ(file_mode(home() / "tool" / "conf" / "settings.json.bak"), c.after_mode);
  }
  // A directory has neither text nor a mode to compare.
  if (c.start == Start::directory) return;
  EXPECT_EQ(contents(file), c.after ? c.after : std::optional<std::string>(c.before));
  EXPECT_EQ(file_mode(file), c.after_mode);
  // Replacing the path by a plain rename would turn the link into a regular file; this catches
  // that.
  EXPECT_EQ(fs::is_symlink(path), c.start == Start::symlink);
}

// For settings a new file gets 0644 and an existing one keeps its mode, even an unusual one such
// as 0604. For a bearer token the result is 0600 whatever was there. Each refused write must leave
// text and mode as they were and make no backup.
const WriteCase write_cases[] = {
    {"AbsentIsCreatedWithItsParents", Start::absent, "", 0, Holds::settings, "ok", kWrittenText, std::nullopt, 0644},
    {"AbsentTokenFileIsPrivate", Start::absent, "", 0, Holds::bearer_token, "ok", kWrittenText, std::nullopt, 0600},
    {"EmptyIsReplacedAndBackedUp", Start::file, "", 0640, Holds::settings, "ok", kWrittenText, "", 0640},
    {"ForeignFileIsBackedUpByteForByteAndKeepsItsMode", Start::file, "{\"b\":1,\n \"a\" : [1, 2]}\n", 0604,
     Holds::settings, "ok", kWrittenText, "{\"b\":1,\n \"a\" : [1, 2]}\n", 0604},
    {"OpenTokenFileIsNarrowed", Start::file, "{}", 0666, Holds::bearer_token, "ok", kWrittenText, "{}", 0600},
    {"UnparsableIsNeverReplaced", Start::file, "{not json", 0644, Holds::settings, std::string("error \"") + kNotJsonMessage + "\"", std::nullopt,
     std::nullopt, 0644},
    {"ReadOnlyIsNeverReplaced", Start::file, "{\"a\": 1}", 0444, Holds::settings, "error \"Permission denied\"",
     std::nullopt, std::nullopt, 0444},
    {"DirectoryIsRefused", Start::directory, "", 0, Holds::settings, "error \"Is a directory\"", std::nullopt,
     std::nullopt, 0},
    {"LinkedFileIsRewrittenBehindTheLink", Start::symlink, "{\"a\": 1}", 0640, Holds::settings, "ok", kWrittenText,
     "{\"a\": 1}", 0640},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Starts, WriteJsonSafe, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
  const char* name;
  // "/" can serve as the mark for a directory because no case needs it as a file's text.
  std::optional<std::string> text;  // none: no file; "/": a directory
  std::string loaded;               // what load_json answers
  Json read;                        // what read_json answers
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadJson : public ToolHome, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadJson, TellsAbsentFromDamaged) {
  const auto& c = GetParam();
  const fs::path path = home() / "settings.json";
  // An empty optional compares unequal to "/", so the absent case passes both branches and creates
  // nothing.
  if (c.text == "/") fs::create_directory(path);
  else if (c.text) put(path, *c.text);
  auto loaded = load_json(path);
  // The answer has two layers: the outer one fails for a damaged or unreadable file, the inner one
  // is empty when there is no file.
  EXPECT_EQ(!loaded ? "error " + loaded.error().message() : *loaded ? "value " + (*loaded)->dump() : "absent",
            c.loaded);
  // The same files through read_json, where absence and every failure in the table collapse into
  // an empty object. A caller that must not overwrite a damaged file needs load_json instead.
  EXPECT_EQ(read_json(path), c.read);
}

// White space alone counts as an empty object, not as damage or absence. A top level that is not
// an object is passed on unchanged by both functions.
const LoadCase load_cases[] = {
    {"Absent", std::nullopt, "absent", Json::object()},
    {"WhiteSpace", " \n\t", "value {}", Json::object()},
    {"Object", "{\"b\": {\"c\": 1}}", "value {\"b\":{\"c\":1}}", {{"b", {{"c", 1}}}}},
    {"OtherTopLevel", "[1, \"x\"]", "value [1,\"x\"]", Json::array({1, "x"})},
    {"NotJson", "{not json", std::string("error ") + kNotJsonMessage, Json::object()},
    {"Directory", "/", "error Is a directory", Json::object()},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadJson, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HookCase {
  const char* name;
  const char* hooks;
  bool found;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class RelayHook : public ::testing::TestWithParam<HookCase> {};

TEST_P(RelayHook, IsFoundInGroupsAndInLists) {
  EXPECT_EQ(has_relay_hook(Json::parse(GetParam().hooks)), GetParam().found);
}

// The name counts only inside a string under "command", either directly in an event's list or one
// level down in a group's "hooks" list. It may be part of a longer text, as in a path with an
// extension and arguments. Entries of the wrong type are passed over without ending the search:
// "LaterMemberMatches" still hits after a string member and a number.
const HookCase hook_cases[] = {
    {"InAMatcherGroup",
     R"({"Stop": [{"hooks": [{"type": "command", "command": "x"}]},
                  {"matcher": "", "hooks": [{"type": "command", "command": "$HOME/.claude/hooks/pellmoor_relay.sh"}]}]})",
     true},
    {"PlacedInTheList", R"({"Stop": [{"type": "command", "command": "/opt/pellmoor_relay.py --x"}]})", true},
    {"OtherCommandsOnly", R"({"Stop": [{"hooks": [{"command": "relay.sh"}]}], "Notification": [{"command": "n"}]})",
     false},
    {"NameOutsideCommand", R"({"Stop": [{"type": "pellmoor_relay", "hooks": [{"type": "pellmoor_relay"}]}]})", false},
    {"CommandNotAText", R"({"Stop": [{"command": ["pellmoor_relay"]}, {"hooks": [{"command": 1}]}]})", false},
    {"MembersThatAreNotListsAreSkipped",
     R"({"A": {"command": "pellmoor_relay"}, "B": "pellmoor_relay", "C": [{"hooks": {"command": "pellmoor_relay"}}]})",
     false},
    {"LaterMemberMatches", R"({"A": "x", "B": [1, {"hooks": [{"command": "pellmoor_relay.sh"}]}]})", true},
    {"NotAnObject", R"(["pellmoor_relay"])", false},
};

INSTANTIATE_TEST_SUITE_P(Hooks, RelayHook, ::testing::ValuesIn(hook_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class ToolProbes : public ToolHome {};

TEST_F(ToolProbes, BinaryOnPathFollowsWhich) {
  const fs::path bin = home() / "bin";
  put(bin / "sometool", "#!/bin/sh\n", 0755);
  put(bin / "notexec", "#!/bin/sh\n", 0644);
  {
    // The system folders stay on PATH so that `which` can be found; the block ends before PATH is
    // set again below.
    ScopedEnvVar path("PATH", bin.string() + ":/usr/bin:/bin");
    EXPECT_TRUE(binary_on_path("sometool"));
    EXPECT_FALSE(binary_on_path("notexec"));
    EXPECT_FALSE(binary_on_path("no-such-tool-anywhere"));
  }
  ScopedEnvVar path("PATH", bin.string());  // `which` itself cannot be found
  EXPECT_FALSE(binary_on_path("sometool"));
}

TEST_F(ToolProbes, CertPathIsInTheTlsDirectoryAsText) {
  // The byte 0xff cannot occur in UTF-8, so it becomes the replacement character and the result
  // stays valid text.
  EXPECT_EQ(cert_path("/data/pell\xffmoor"), "/data/pell\uFFFDmoor/tls/server.crt");
}

TEST_F(ToolProbes, StartUpFileFollowsTheLoginShell) {
  // The fish row shows that a shell other than zsh falls back to .bashrc.
  for (auto [shell, file] : {std::pair{"/usr/bin/zsh", ".zshrc"}, std::pair{"/bin/bash", ".bashrc"},
                             std::pair{"/usr/bin/fish", ".bashrc"}}) {
    ScopedEnvVar var("SHELL", shell);
    EXPECT_EQ(shell_startup_file(home()), home() / file) << shell;
  }
}

// bash reads each quoted text back as it was.
TEST(ShellQuote, BashReadsTheTextBack) {
  for (std::string text : {"", "plain", "it's", "''", "a b $HOME `x` \\ \" ;|&", "\n"}) {
    const std::string quoted = shell_quote(text);
    // `printf %s` prints its argument without reading backslashes in it, so a difference can come
    // only from the quoting.
    EXPECT_EQ(core::testing::run_command({"bash", "-c", "printf %s " + quoted}).out, text) << quoted;
  }
  // Nothing can be escaped inside single quotes, so the text is closed, followed by an escaped
  // quote and opened again: 'it', \', 's'.
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

TEST_F(ToolProbes, HomeComesFromTheEnvironment) {
  EXPECT_EQ(tool_home().value_or("none"), home());
  // Removes HOME for the rest of the test; the error expected below means that no other source for
  // the folder is tried.
  ScopedEnvVar unset("HOME", std::nullopt);
  auto none = tool_home();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Cannot find home directory");
}

}  // namespace
}  // namespace pellmoor::connections
