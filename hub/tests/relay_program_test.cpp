// The relay program as written into ~/.claude/hooks, loaded by the system's
// python3: the event it builds for the hub carries no answer of the vault's
// tools, and every other hook input whole.

#include <gtest/gtest.h>

#include <sstream>

#include "core/base/json.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "hub/app/connections/relay_scripts.hpp"

namespace pellmoor::connections {
namespace {

using core::json::Json;

// Runs the installed Python module itself rather than a C++ copy of its rule, so a change to the
// script text is what this test feels.
TEST(RelayProgram, TheEventItSendsWithholdsTheVaultsAnswerAndKeepsTheRest) {
  core::testing::TempDir dir;
  ASSERT_TRUE(install_relay_scripts(dir.path()));
  // The first case loses its tool_response to a fixed text while its tool_input stays. The other
  // two come back unchanged: the Read answer contains the same ghp_1 as the secret, so the content
  // of an answer is not what gets it withheld.
  struct Case {
    const char* input;
    const char* payload;  // the event's payload
  } const cases[] = {
      {R"({"session_id":"s","tool_name":"mcp__lockmere__get_secret","tool_input":{"name":"github"},
           "tool_response":[{"type":"text","text":"{\"value\": \"ghp_1\"}"}]})",
       R"({"session_id":"s","tool_name":"mcp__lockmere__get_secret","tool_input":{"name":"github"},
           "tool_response":"[vault reply withheld]"})"},
      {R"({"session_id":"s","tool_name":"mcp__lockmere__list_secrets","tool_response":"[]"})",
       R"({"session_id":"s","tool_name":"mcp__lockmere__list_secrets","tool_response":"[]"})"},
      {R"({"session_id":"s","tool_name":"Read","tool_input":{"file_path":"/a"},"tool_response":{"text":"ghp_1"}})",
       R"({"session_id":"s","tool_name":"Read","tool_input":{"file_path":"/a"},"tool_response":{"text":"ghp_1"}})"},
  };
  std::string lines;
  // The script reads one event per line, but the first input spans two lines in its raw string;
  // parsing and compacting puts each event on a line of its own.
  for (const auto& c : cases) lines += core::json::compact(Json::parse(c.input)) + "\n";
  // With stderr merged, a Python traceback ends up in done.out and is shown when the exit code is
  // not 0.
  auto done = core::testing::run_command(
      {"/usr/bin/python3", "-c",
       "import json, sys\nsys.path.insert(0, sys.argv[1])\nimport pellmoor_relay\n"
       "for line in sys.stdin:\n    print(json.dumps(pellmoor_relay.hook_event(json.loads(line))))\n",
       dir.path().string()},
      lines, core::testing::Stderr::merge);
  ASSERT_EQ(done.exit_code, 0) << done.out;
  std::istringstream out(done.out);
  // Output lines are matched to cases by position, as the script prints one line per input line.
  for (const auto& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    const Json event = Json::parse(line);
    EXPECT_EQ(event["payload"], Json::parse(c.payload)) << line;
    EXPECT_EQ(event["session_id"], "s");
  }
}

}  // namespace
}  // namespace pellmoor::connections
