// The connection commands facing what someone else can leave in a home: a
// named pipe at a tool's file (a plain read would wait on it for a writer
// that never comes), a link at a backup's name, and umask 000.

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "core/testing/fifo.hpp"
#include "hub/tests/connections_fixture.hpp"

namespace pellmoor::connections {
namespace {

using core::testing::answers_at_once;

class PlantedFiles : public ConnectionCommands {};

TEST_F(PlantedFiles, APipeAtAToolsFileIsRefusedAtOnce) {
  struct Case {
    const char* command;
    const char* file;
    const char* pipe;  // where the pipe is: at the file, or behind the user's own link there
  };
  const std::vector<Case> cases = {
      {"configure_claude_code_conn", ".claude/settings.json", ".claude/settings.json"},
      {"unconfigure_claude_code_conn", ".claude/settings.json", ".claude/settings.json"},
      {"configure_claude_code", ".claude/settings.json", ".claude/settings.json"},
      {"configure_codex", ".codex/config.toml", ".codex/config.toml"},
      {"unconfigure_codex", ".codex/config.toml", ".codex/config.toml"},
      {"configure_gemini", ".gemini/settings.json", ".gemini/settings.json"},
      {"unconfigure_gemini", ".gemini/settings.json", ".gemini/settings.json"},
      {"configure_goose", ".bashrc", ".bashrc"},
      {"unconfigure_goose", ".bashrc", ".bashrc"},
      {"configure_goose", ".bashrc", "dotfiles/bashrc"},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    const fs::path file = home() / c.file, pipe = home() / c.pipe;
    ASSERT_TRUE(core::testing::make_fifo(pipe));
    if (file != pipe) fs::create_symlink(pipe, file);
    auto reply = answers_at_once({pipe}, [&] { return call(c.command); });
    ASSERT_TRUE(reply) << c.command << " " << c.pipe << ": hung on the pipe";
    EXPECT_EQ(shown(*reply), "error \"Is a named pipe, not a regular file\"")
        << c.command << " " << c.pipe;
    EXPECT_TRUE(fs::is_fifo(pipe)) << c.command << " " << c.pipe << ": the pipe was replaced";
  }
  // The status probe only looks: pipes at every file read as files without the hub's members.
  const core::testing::IsolatedEnv fresh;
  const std::vector<fs::path> pipes = {home() / ".claude/settings.json", home() / ".codex/config.toml",
                                       home() / ".gemini/settings.json", home() / ".bashrc"};
  for (const auto& pipe : pipes) ASSERT_TRUE(core::testing::make_fifo(pipe));
  auto statuses = answers_at_once({pipes[0], pipes[1], pipes[2], pipes[3]},
                                  [&] { return call("get_connection_statuses"); });
  ASSERT_TRUE(statuses) << "get_connection_statuses hung on a pipe";
  EXPECT_TRUE(*statuses) << statuses->error();
}

// A backup's name is nobody's choice: a link found there is replaced by the
// backup, and the file it pointed to keeps its bytes.
TEST_F(PlantedFiles, ALinkAtABackupsNameIsReplacedNotWrittenThrough) {
  struct Case {
    const char* command;
    const char* file;
    const char* backup;
    const char* before;
  };
  const std::vector<Case> cases = {
      {"configure_codex", ".codex/config.toml", ".codex/config.toml.bak", "model = \"o3\"\n"},
      {"unconfigure_codex", ".codex/config.toml", ".codex/config.toml.bak", "model = \"o3\"\n"},
      {"configure_claude_code_conn", ".claude/settings.json", ".claude/settings.json.bak", "{\"model\": \"opus\"}"},
      {"configure_claude_code", ".claude/settings.json", ".claude/settings.json.bak", "{\"model\": \"opus\"}"},
      {"configure_gemini", ".gemini/settings.json", ".gemini/settings.json.bak", "{\"theme\": \"dark\"}"},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    put(c.file, c.before);
    put("victim", "the user's own file");
    fs::create_symlink(home() / "victim", home() / c.backup);
    auto reply = call(c.command);
    EXPECT_TRUE(reply) << c.command << ": " << reply.error();
    EXPECT_EQ(got("victim"), "the user's own file") << c.command << ": written through the link";
    EXPECT_FALSE(fs::is_symlink(home() / c.backup)) << c.command;
    EXPECT_EQ(got(c.backup), c.before) << c.command;
  }
}

// Under umask 000 every folder a command creates is still 0755 (a world-
// writable ~/.claude/hooks would let anyone swap the script the hook runs),
// and every file has its own mode.
TEST_F(PlantedFiles, WhatIsMadeUnderUmask000IsNotWorldWritable) {
  struct Case {
    const char* command;
    std::vector<std::pair<const char*, unsigned>> made;  // name, mode
  };
  const std::vector<Case> cases = {
      {"configure_claude_code_conn",
       {{".claude", 0755}, {".claude/hooks", 0755}, {".claude/hooks/pellmoor_relay.sh", 0755},
        {".claude/hooks/pellmoor_relay.py", 0644}, {".claude/settings.json", 0600}}},
      {"configure_codex", {{".codex", 0755}, {".codex/config.toml", 0600}}},
      {"configure_gemini", {{".gemini", 0755}, {".gemini/settings.json", 0644}, {".bashrc", 0600}}},
  };
  for (const auto& c : cases) {
    const core::testing::IsolatedEnv fresh;
    const mode_t saved = ::umask(0);
    auto reply = call(c.command);
    ::umask(saved);
    EXPECT_TRUE(reply) << c.command << ": " << reply.error();
    for (const auto& [name, mode] : c.made) EXPECT_EQ(mode_of(name), mode) << c.command << " " << std::oct << name;
  }
}

}  // namespace
}  // namespace pellmoor::connections
