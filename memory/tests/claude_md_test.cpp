// The memory section of a project's CLAUDE.md.

#include <gtest/gtest.h>

#include "core/base/files.hpp"
#include "core/testing/fifo.hpp"
#include "core/testing/temp_env.hpp"
#include "memory/claude_md.hpp"

namespace neurovel {
namespace {

namespace fs = std::filesystem;

// Runs write_claude_md on real files in temporary folders and compares the whole resulting text,
// so blank lines and closing line feeds count as much as the section itself. The table covers how
// the section is placed into text that is already there. The tests after it cover targets that
// need other handling: bytes that are not text, a pipe and a link. Each case builds its own
// folder, so none sees what another wrote.
TEST(ClaudeMd, Sections) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file and no directory
    std::string content;
    std::string after;
  };
  const std::string S = "## Neurovel Memory\n\n";
  // A missing file starts straight with the heading, while an existing empty one gets two line
  // feeds before it. A replaced section runs to the next second-level heading: "### sub" goes with
  // the old text, "## Build" stays. In the line "### Neurovel Memory" the heading is found from
  // the second character on, so the first "#" survives in front of the new section.
  const Case cases[] = {
      {"new file in a new directory", std::nullopt, "facts", S + "facts\n"},
      {"empty file", "", "f", "\n\n" + S + "f\n"},
      {"blank lines and no-break spaces trimmed before", "# P\n\ntext\n\n\n \xC2\xA0\n", "f", "# P\n\ntext\n\n" + S + "f\n"},
      {"old section replaced up to the next heading", "# P\n" + S + "old\n### sub\nold\n## Build\nmake\n", "new",
       "# P\n" + S + "new\n\n## Build\nmake\n"},
      {"heading twice: replaced from the first", "a\n" + S + "x\n" + S + "y\n", "n", "a\n" + S + "n\n"},
      {"one level deeper: found inside the line", "#" + S + "old\n", "n", "#" + S + "n\n"},
      {"empty content", "", "", "\n\n" + S + "\n"},
      {"content ending in a line feed", std::nullopt, "f\n", S + "f\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::TempDir dir;
    const fs::path project = dir.path() / "a" / "b";
    // Without a starting text neither "a" nor "b" exists, so the writer has to create both
    // folders.
    if (c.before) {
      fs::create_directories(project);
      ASSERT_TRUE(core::files::write_atomic(project / "CLAUDE.md", *c.before, 0640));
    }
    ASSERT_TRUE(claude_md::write_claude_md(project, c.content));
    EXPECT_EQ(core::files::read_file(project / "CLAUDE.md").value_or("<none>"), c.after);
    // The mode must survive the rewrite: the file was made 0640, and a replacement created with
    // other bits would show here.
    if (c.before) EXPECT_EQ(fs::status(project / "CLAUDE.md").permissions() & fs::perms::all, fs::perms(0640));
  }
}

TEST(ClaudeMd, TextThatIsNotUtf8IsRefusedUnchanged) {
  core::testing::TempDir dir;
  // Neither 0xFF nor 0xFE can occur anywhere in UTF-8.
  ASSERT_TRUE(core::files::write_atomic(dir.path() / "CLAUDE.md", "\xFF\xFE", 0644));
  auto refused = claude_md::write_claude_md(dir.path(), "x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("valid UTF-8"), std::string::npos);
  EXPECT_EQ(core::files::read_file(dir.path() / "CLAUDE.md").value_or(""), "\xFF\xFE");
}

// A CLAUDE.md that is no regular file is refused at once (a named pipe
// would hold the command for ever); one that is a link is the user's choice:
// the file it points to gets the section, and the link stays.
TEST(ClaudeMd, APipeIsRefusedAtOnceAndALinkIsWrittenThrough) {
  core::testing::TempDir dir;
  const fs::path piped = dir.path() / "piped";
  ASSERT_TRUE(core::testing::make_fifo(piped / "CLAUDE.md"));
  // Two results are nested: the outer one says whether the call came back without waiting, the
  // inner one is the writer's own refusal.
  auto refused = core::testing::answers_at_once({piped / "CLAUDE.md"},
                                                [&] { return claude_md::write_claude_md(piped, "f"); });
  ASSERT_TRUE(refused) << "the write waited for a writer";
  ASSERT_FALSE(*refused);
  EXPECT_NE(refused->error().message().find("named pipe"), std::string::npos) << refused->error().message();

  const fs::path linked = dir.path() / "linked", shared = dir.path() / "notes" / "shared.md";
  fs::create_directories(linked);
  fs::create_directories(shared.parent_path());
  ASSERT_TRUE(core::files::write_atomic(shared, "# Shared\n", 0640));
  fs::create_symlink(shared, linked / "CLAUDE.md");
  ASSERT_TRUE(claude_md::write_claude_md(linked, "facts"));
  EXPECT_TRUE(fs::is_symlink(linked / "CLAUDE.md"));
  EXPECT_EQ(core::files::read_file(shared).value_or(""), "# Shared\n\n## Neurovel Memory\n\nfacts\n");
  EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, fs::perms(0640));
}

}  // namespace
}  // namespace neurovel
