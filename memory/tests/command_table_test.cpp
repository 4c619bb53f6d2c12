// The command table as the page meets it: the 39 names and where each runs,
// names that are not quite one of them, and argument decoding, which names
// the first bad argument and lets no body run.

#include <string>
#include <utility>
#include <vector>

#include "memory/tests/command_fixture.hpp"

namespace neurovel::testing {
namespace {

using core::shell::RunOn;

// Checks the command registry from two sides. The first tests look names up and compare the thread
// each command is bound to; the later ones call commands through the fixture and read the outcome
// as text. The argument tests depend on the fixture's recording server and on the config file,
// which together show whether a command's body ran. Arguments are matched by their exact camelCase
// keys, and keys a command does not know have no effect.
TEST_F(NeurovelCommands, HoldsTheFortyCommandsWhereTheyRun) {
  const std::vector<std::string> at_once{"get_config",          "get_server_info",      "get_client_config_path",
                                         "get_hf_endpoint",     "save_hf_endpoint",     "apply_claude_settings",
                                         "get_default_backup_path", "get_pellmoor_config", "get_graphwick_config",
                                         "page_storage_get",    "page_storage_set",     "get_hub_config_path"};
  const std::vector<std::string> tasks{
      "get_health",          "save_config",          "restart_server",         "rotate_credentials",
      "write_claude_md",     "export_database",      "import_database",        "get_memories",
      "delete_memory",       "get_stats",            "get_projects",           "get_project_facts",
      "open_memory_browser", "get_embedding_status", "download_embedding_model", "get_pipeline_status",
      "get_specs",           "get_spec",             "create_spec",            "update_spec_status_cmd",
      "add_task",            "complete_task_cmd",    "save_pellmoor_config",   "clear_pellmoor_config",
      "check_pellmoor_health", "save_graphwick_config", "clear_graphwick_config", "check_graphwick_health"};
  // Guards the two lists above: 12 names on the main thread and 28 as tasks. A new command belongs
  // in one of them and raises this number.
  ASSERT_EQ(at_once.size() + tasks.size(), 40u);
  for (const auto& [names, where] : {std::pair{at_once, RunOn::main_thread}, std::pair{tasks, RunOn::task}})
    for (const auto& name : names) {
      const auto* command = registry.find(name);
      // Has to be an ASSERT, because the next line dereferences the pointer.
      ASSERT_NE(command, nullptr) << name;
      EXPECT_EQ(command->run_on, where) << name;
    }
}

TEST_F(NeurovelCommands, ANameMustMatchExactly) {
  // Besides case, blanks and hyphens, the last names are near misses of real ones: "complete_task"
  // lacks the "_cmd" under which the command is registered, and "get_memory" is the singular of
  // "get_memories".
  for (const char* name : {"Get_config", "GET_CONFIG", "get_config ", " get_config", "get_configs", "get-config", "",
                           "get_memory", "update_spec_status", "complete_task"})
    EXPECT_EQ(registry.find(name), nullptr) << '"' << name << '"';
}

TEST_F(NeurovelCommands, KeysACommandDoesNotReadAreIgnored) {
  auto plain = run("get_config");
  // A port given as text is refused by save_config, but get_config takes no port, so the same
  // value must pass unnoticed here.
  auto with_extras = run("get_config", Json{{"port", "x"}, {"anything", {1, 2}}});
  ASSERT_TRUE(plain && with_extras);
  EXPECT_EQ(*plain, *with_extras);
}

struct BadCall {
  const char* command;
  Json args;
  const char* key;  // the argument the error names
};

// Each call stops at its first bad argument, in the table's order: no body
// runs, so the stand-in sees nothing and nothing is written.
TEST_F(NeurovelCommands, DecodingNamesTheFirstBadArgumentAndSendsNothing) {
  serve({});
  // The numbers sit at or past the edges of their types: 4294967296 is 2^32, one more than an
  // unsigned 32-bit offset holds; 2147483648 is 2^31, one more than a signed 32-bit priority
  // holds; 70000 exceeds the highest port, 65535. Rows with several faults pin the order: with
  // memoryType 3 and limit -1 it is memoryType that is named. A null or a differently spelled key,
  // such as spec_id, is an error for specId, and a good port lets decoding go on to dataDir.
  const std::vector<BadCall> calls{
      {"get_spec", {{"spec_id", "abc"}}, "specId"},
      {"get_spec", {{"specId", nullptr}}, "specId"},
      {"delete_memory", Json::object(), "id"},
      {"delete_memory", {{"id", 7}}, "id"},
      {"get_memories", {{"limit", -1}}, "limit"},
      {"get_memories", {{"limit", 2.5}}, "limit"},
      {"get_memories", {{"offset", 4294967296}}, "offset"},
      {"get_memories", {{"limit", "10"}}, "limit"},
      {"get_memories", {{"includeSuperseded", "true"}}, "includeSuperseded"},
      {"get_memories", {{"project", "p"}, {"memoryType", 3}, {"limit", -1}}, "memoryType"},
      {"get_memories", {{"search", {"a"}}, {"offset", -1}}, "search"},
      {"get_project_facts", Json::object(), "project"},
      {"get_specs", Json::object(), "project"},
      {"get_specs", {{"project", "p"}, {"status", 5}}, "status"},
      {"create_spec", {{"title", "t"}, {"description", "d"}, {"project", "p"}}, "specType"},
      {"create_spec", {{"title", 1}, {"specType", 2}}, "title"},
      {"update_spec_status_cmd", {{"specId", "s"}}, "status"},
      {"add_task", {{"specId", "s"}, {"title", "t"}, {"description", "d"}, {"priority", "1"}, {"blocks", 5}},
       "priority"},
      {"add_task",
       {{"specId", "s"}, {"title", "t"}, {"description", "d"}, {"priority", 3.5}, {"blocks", Json::array()}},
       "priority"},
      {"add_task",
       {{"specId", "s"}, {"title", "t"}, {"description", "d"}, {"priority", 2147483648}, {"blocks", Json::array()}},
       "priority"},
      {"add_task", {{"specId", "s"}, {"title", "t"}, {"description", "d"}, {"priority", 1}, {"blocks", nullptr}},
       "blocks"},
      {"add_task", {{"specId", "s"}, {"title", "t"}, {"description", "d"}, {"priority", 1}, {"blocks", {1}}},
       "blocks"},
      {"complete_task_cmd", {{"taskId", "t"}}, "notes"},
      {"save_config", {{"port", 70000}}, "port"},
      {"save_config", {{"port", "8076"}}, "port"},
      {"save_config", {{"port", 8076}, {"dataDir", 1}}, "dataDir"},
      {"save_hf_endpoint", Json::object(), "endpoint"},
      {"write_claude_md", {{"projectPath", "/tmp"}}, "content"},
      {"export_database", Json::object(), "path"},
      {"import_database", {{"path", false}}, "path"},
      {"save_pellmoor_config", {{"host", "h"}, {"certPath", 1}, {"token", "t"}}, "certPath"},
      {"save_graphwick_config", {{"host", "h"}, {"certPath", "c"}}, "token"},
  };
  // Reads the file anew on each call. A missing file reads as empty text, so a config file created
  // by one of the calls would also count as a change.
  const auto config_text = [this] {
    return core::files::read_file(sidecar_kit::config::config_file_path(profile)).value_or("");
  };
  const auto config_before = config_text();
  for (const auto& call : calls) {
    // Holds both the argument and the command, so an error about the right key from the wrong
    // command does not match. The reason after the colon is left open.
    const std::string prefix =
        std::string("invalid args `") + call.key + "` for command `" + call.command + "`: ";
    const auto got = outcome(call.command, call.args);
    EXPECT_TRUE(got.starts_with("error: " + prefix)) << call.command << ' ' << call.args.dump() << " -> " << got;
  }
  // Looked at once, after all the calls: a single body that ran and reached the server or the
  // config file is enough to fail here.
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(config_text(), config_before);
}

TEST_F(NeurovelCommands, AMissingKeyIsNamedAsTheShellWordsIt) {
  // Here the whole sentence is compared, including the reason that the table above leaves open.
  EXPECT_EQ(outcome("get_spec", {{"spec_id", "x"}}),
            "error: invalid args `specId` for command `get_spec`: command get_spec missing required key specId");
}

}  // namespace
}  // namespace neurovel::testing
