/*
 * Drives the page storage commands straight from a registry, without a dispatcher, and checks what
 * they answer and what they leave on disk. launch() builds a new registry over the same file, so
 * calling it twice stands for two runs of an application, with the file as the state they share.
 * The tests cover stored, removed and refused values, and a file whose content cannot be used.
 */
#include "core/shell/page_storage.hpp"

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using json::Json;
namespace fs = std::filesystem;

// Lets a plain text stand for a failed CommandResult in the tables below.
std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

class PageStorage : public ::testing::Test {
 protected:
  // A registry as a new launch makes it, over the same file.
  CommandRegistry launch() {
    // EXPECT is used because ASSERT returns without a value, which a function that returns a
    // registry cannot do.
    CommandRegistry registry;
    EXPECT_TRUE(add_page_storage_commands(registry, file_));
    return registry;
  }

  // Runs the handler on the test's own thread, so run_on has no effect here. An unknown name
  // becomes an error answer instead of a null dereference.
  static CommandResult call(const CommandRegistry& registry, const std::string& name, Json args) {
    const Command* command = registry.find(name);
    if (!command) return error("no command " + name);
    return command->run(Args(name, std::move(args)));
  }

  // dir_ must stay above file_, whose initialiser uses it. The com.example.app directory does not
  // exist yet, so in the first test the set command has to create it.
  testing::TempDir dir_;
  const fs::path file_ = dir_.path() / "com.example.app" / "page_storage.json";
};

TEST_F(PageStorage, TextsAreKeptRemovedAndRefusedWhenNotTexts) {
  const CommandRegistry registry = launch();
  // Both commands belong on the main loop, where the dispatcher runs handlers one at a time, so a
  // get cannot overlap a set.
  for (const char* name : {"page_storage_get", "page_storage_set"})
    EXPECT_EQ(registry.find(name)->run_on, RunOn::main_thread) << name;
  struct Step {
    const char* name;
    Json args;
    CommandResult answer;
  };
  // The steps share one store and depend on their order: "theme" goes from absent to "dark" to an
  // empty text, and the last step still reads the empty text after the refused sets. A null value
  // removes the key, even one that was never there, while leaving "value" out is an error.
  const std::vector<Step> steps = {
      {"page_storage_get", {{"key", "theme"}}, Json()},
      {"page_storage_set", {{"key", "theme"}, {"value", "dark"}}, Json()},
      {"page_storage_set", {{"key", "greeting"}, {"value", "Grüße 🚀"}}, Json()},
      {"page_storage_get", {{"key", "theme"}}, Json("dark")},
      {"page_storage_get", {{"key", "greeting"}}, Json("Grüße 🚀")},
      {"page_storage_get", {{"key", "Theme"}}, Json()},
      // An empty text is a text, not a removal.
      {"page_storage_set", {{"key", "theme"}, {"value", ""}}, Json()},
      {"page_storage_get", {{"key", "theme"}}, Json("")},
      {"page_storage_set", {{"key", "gone"}, {"value", "soon"}}, Json()},
      {"page_storage_set", {{"key", "gone"}, {"value", nullptr}}, Json()},
      {"page_storage_get", {{"key", "gone"}}, Json()},
      {"page_storage_set", {{"key", "never there"}, {"value", nullptr}}, Json()},
      // Texts only; a refused value changes nothing.
      {"page_storage_set", {{"key", "theme"}, {"value", 7}},
       error("invalid args `value` for command `page_storage_set`: invalid type: integer `7`, expected a string")},
      {"page_storage_set", {{"key", "theme"}, {"value", {{"mode", "dark"}}}},
       error("invalid args `value` for command `page_storage_set`: invalid type: map, expected a string")},
      {"page_storage_set", {{"key", "theme"}, {"value", true}},
       error("invalid args `value` for command `page_storage_set`: invalid type: boolean `true`, expected a string")},
      {"page_storage_set", {{"key", "theme"}},
       error("invalid args `value` for command `page_storage_set`: command page_storage_set missing required key "
             "value")},
      {"page_storage_set", {{"key", 3}, {"value", "x"}},
       error("invalid args `key` for command `page_storage_set`: invalid type: integer `3`, expected a string")},
      {"page_storage_get", Json::object(),
       error("invalid args `key` for command `page_storage_get`: command page_storage_get missing required key key")},
      {"page_storage_get", {{"key", nullptr}},
       error("invalid args `key` for command `page_storage_get`: invalid type: null, expected a string")},
      {"page_storage_get", {{"key", "theme"}}, Json("")},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    // Several steps have the same command and key, so the index is what identifies a failing one.
    SCOPED_TRACE("step " + std::to_string(i) + ": " + s.name + " " + s.args.dump());
    EXPECT_EQ(call(registry, s.name, s.args), s.answer);
  }

  // The next launch finds them in the file, which only its owner may read.
  EXPECT_EQ(testing::file_mode(file_), 0600u);
  // A new registry has to get its answers from the file, which shows that the values were written
  // and not just held in memory.
  const CommandRegistry again = launch();
  EXPECT_EQ(call(again, "page_storage_get", {{"key", "greeting"}}), CommandResult(Json("Grüße 🚀")));
  EXPECT_EQ(call(again, "page_storage_get", {{"key", "theme"}}), CommandResult(Json("")));
  EXPECT_EQ(call(again, "page_storage_get", {{"key", "gone"}}), CommandResult(Json()));
}

// A file that is not a JSON object is never overwritten; once it is put
// right (here: removed) the commands work again without a relaunch.
TEST_F(PageStorage, AStoreThatIsNotAnObjectFailsTheCommandsAndIsLeftAlone) {
  ASSERT_TRUE(files::create_dirs(file_.parent_path()));
  // The three texts are valid JSON of the wrong kind, an object cut short and no JSON at all; they
  // must all give the same answer.
  for (const char* text : {"[\"theme\", \"dark\"]", "{\"theme\": ", "dark"}) {
    SCOPED_TRACE(text);
    // Mode 0644 differs from the 0600 the store gives its own file, so the mode check below would
    // catch a rewrite even if the text came out the same.
    ASSERT_TRUE(files::write_atomic(file_, text, 0644));
    // Registration succeeds over a bad file; the trouble is reported by each command when it is
    // called.
    const CommandRegistry registry = launch();
    const auto refused = error("page storage: " + file_.string() + " is not a JSON object");
    EXPECT_EQ(call(registry, "page_storage_get", {{"key", "theme"}}), CommandResult(refused));
    EXPECT_EQ(call(registry, "page_storage_set", {{"key", "theme"}, {"value", "light"}}), CommandResult(refused));
    // Removing a key is refused as well, since it would also have to write the file back.
    EXPECT_EQ(call(registry, "page_storage_set", {{"key", "theme"}, {"value", nullptr}}), CommandResult(refused));
    EXPECT_EQ(files::read_file(file_).value_or("(unreadable)"), text);
    EXPECT_EQ(testing::file_mode(file_), 0644u);

    fs::remove(file_);
    // The same registry is used on purpose: it must look at the file again instead of remembering
    // the earlier failure.
    EXPECT_EQ(call(registry, "page_storage_set", {{"key", "theme"}, {"value", "light"}}), CommandResult(Json()));
    EXPECT_EQ(call(registry, "page_storage_get", {{"key", "theme"}}), CommandResult(Json("light")));
  }
}

}  // namespace
}  // namespace core::shell
