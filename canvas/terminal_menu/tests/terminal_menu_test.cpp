// What the terminal menu's items do, on a clipboard held in memory.

#include "canvas/terminal_menu/terminal_menu.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/files.hpp"
#include "core/os/clipboard/fake/memory_clipboard.hpp"
#include "core/testing/temp_env.hpp"

namespace tessaly::terminal_menu {
namespace {

using core::json::Json;
using core::os::ClipboardImage;
using core::os::MemoryClipboard;
using core::shell::RecordingEmitter;

// 2 by 1 pixels, red then half-transparent blue.
const ClipboardImage kImage{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
// Fixed, so the name of a saved image is known beforehand.
constexpr std::int64_t kNow = 1'760'000'000'123;

TEST(TerminalMenu, ItemsOfferCopyOnlyWithASelection) {
  using core::os::MenuItem;
  // The ids are written out rather than taken from kPaste and kClear, so changing one of those
  // constants fails here.
  const std::vector<MenuItem> without = {{"term_paste", "Paste"}, MenuItem::separator(), {"term_clear", "Clear"}};
  EXPECT_EQ(menu_items(""), without);
  std::vector<MenuItem> with = without;
  with.insert(with.begin(), {"term_copy", "Copy"});
  EXPECT_EQ(menu_items("ls -la"), with);
}

// The picks of one test share the slot and the clipboard, so what one leaves is there for the
// next. The emitter is new for each pick, so a result holds that pick's events alone.
class TerminalMenuEvents : public ::testing::Test {
 protected:
  std::vector<RecordingEmitter::Emitted> pick(std::string_view id) {
    RecordingEmitter events;
    handle_menu_event(slot_, id, {clipboard_, image_dir_, clock_}, events);
    return events.emitted();
  }
  // The pane is fixed, so a test that expects a paste must first store a request for pane-7.
  static RecordingEmitter::Emitted pasted(const std::string& text) {
    return {std::nullopt, "terminal:paste", Json{{"pane_id", "pane-7"}, {"text", text}}};
  }

  // Must stay above image_dir_, whose initialiser reads it: members are initialised in the order
  // they are declared.
  core::testing::TempDir dir_;
  const std::filesystem::path image_dir_ = dir_.path() / "runtime";
  core::ManualClock clock_{kNow};
  MemoryClipboard clipboard_;
  TerminalMenuSlot slot_;
};

TEST_F(TerminalMenuEvents, NothingHappensBeforeTheFirstRequestOrForOtherMenus) {
  clipboard_.write_text("on the clipboard");
  EXPECT_TRUE(pick("term_paste").empty());
  EXPECT_TRUE(pick("term_clear").empty());
  slot_.store({"pane-7", "selected"});
  // A request is stored by now, so these ids get past the empty-slot check and are turned away by
  // the id comparisons.
  EXPECT_TRUE(pick("quit").empty());
  EXPECT_TRUE(pick("").empty());
  EXPECT_EQ(clipboard_.read_text().value_or("?"), "on the clipboard");
}

TEST_F(TerminalMenuEvents, CopyPutsTheSelectionAsItWasWhenTheMenuWasAskedFor) {
  clipboard_.write_text("before");
  slot_.store({"pane-7", ""});
  EXPECT_TRUE(pick("term_copy").empty());
  EXPECT_EQ(clipboard_.read_text().value_or("?"), "before");  // nothing selected: left alone
  slot_.store({"pane-7", "echo ünïcödé\nline two"});
  EXPECT_TRUE(pick("term_copy").empty());
  EXPECT_EQ(clipboard_.read_text().value_or("?"), "echo ünïcödé\nline two");
}

TEST_F(TerminalMenuEvents, PasteTypesAFilesPathElseTheTextElseAnImagesPath) {
  slot_.store({"pane-7", ""});
  struct Case {
    const char* what;
    std::function<void(MemoryClipboard&)> put;
    std::vector<RecordingEmitter::Emitted> expected;
  };
  // The cases share one clipboard and run in order: the text case passes only if writing text also
  // drops the file put before it, since a file's path is looked for first. The last image claims 2
  // by 2 pixels, which take 16 bytes of RGBA, but brings 4, so it cannot be encoded and nothing is
  // pasted.
  const std::vector<Case> cases = {
      {"a copied file: its path, trimmed", [](MemoryClipboard& c) { c.put_file("  /home/u/notes.md\n"); },
       {pasted("/home/u/notes.md")}},
      {"text, unchanged", [](MemoryClipboard& c) { c.write_text(" two\nlines "); }, {pasted(" two\nlines ")}},
      {"empty text is still text", [](MemoryClipboard& c) { c.write_text(""); }, {pasted("")}},
      {"an empty clipboard", [](MemoryClipboard& c) { c = MemoryClipboard(); }, {}},
      {"an image with too few pixels", [](MemoryClipboard& c) { c.put_image({2, 2, {1, 2, 3, 4}}); }, {}},
  };
  for (const auto& c : cases) {
    c.put(clipboard_);
    EXPECT_EQ(pick("term_paste"), c.expected) << c.what;
  }
}

TEST_F(TerminalMenuEvents, PastedImageIsAPrivatePngCreatedAnew) {
  slot_.store({"pane-7", ""});
  clipboard_.put_image(kImage);
  const auto file = image_dir_ / ("tessaly-img-" + std::to_string(kNow) + ".png");
  EXPECT_EQ(pick("term_paste"), std::vector{pasted(file.string())});
  EXPECT_EQ(core::testing::file_mode(file), 0600u);
  EXPECT_EQ(core::testing::file_mode(image_dir_), 0700u);
  EXPECT_TRUE(core::files::read_file(file).value_or("").starts_with("\x89PNG\r\n\x1a\n"));

  // The same name again (the same millisecond, or a link planted there):
  // nothing is written through it, and nothing is pasted.
  const auto planted = dir_.path() / "elsewhere";
  // The link needs the name free; create_symlink throws when it is taken.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(planted, file);
  EXPECT_TRUE(pick("term_paste").empty());
  // exists follows the link, so it would be true had the save created the target; is_symlink looks
  // at the link itself, which must still be there.
  EXPECT_FALSE(std::filesystem::exists(planted));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST_F(TerminalMenuEvents, ClearAsksThePageOnly) {
  slot_.store({"pane-7", "sel"});
  // The whole list is compared, so a second event or the selection in the payload would fail.
  EXPECT_EQ(pick("term_clear"), (std::vector<RecordingEmitter::Emitted>{
                                    {std::nullopt, "terminal:clear", Json{{"pane_id", "pane-7"}}}}));
}

// Calls the handler directly, because pick always passes clipboard_.
TEST_F(TerminalMenuEvents, AnUnavailableClipboardPastesNothing) {
  core::os::UnavailableClipboard unavailable;
  slot_.store({"pane-7", "sel"});
  RecordingEmitter events;
  handle_menu_event(slot_, "term_paste", {unavailable, image_dir_, clock_}, events);
  handle_menu_event(slot_, "term_copy", {unavailable, image_dir_, clock_}, events);
  EXPECT_TRUE(events.emitted().empty());
}

}  // namespace
}  // namespace tessaly::terminal_menu
