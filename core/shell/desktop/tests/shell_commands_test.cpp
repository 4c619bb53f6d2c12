// The shell's own commands against the headless state: windows without a
// display, the bridge's emitter recorded, a stand-in opener program.

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/files.hpp"
#include "core/os/autostart/linux/xdg_autostart.hpp"
#include "core/os/dialogs/fake/recording_dialogs.hpp"
#include "core/os/notifications/fake/recording_notifier.hpp"
#include "core/os/opener/linux/xdg_opener.hpp"
#include "core/shell/desktop/headless_window.hpp"
#include "core/shell/desktop/shell_commands.hpp"
#include "core/testing/temp_env.hpp"

namespace core::shell {
namespace {

using json::Json;

// An opener program that writes each argument on a line of `log` and ends
// with `status`.
std::filesystem::path opener_script(const std::filesystem::path& dir, const std::filesystem::path& log, int status) {
  auto script = dir / ("opener-" + std::to_string(status));
  auto text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log.string() + "'\nexit " +
              std::to_string(status) + "\n";
  EXPECT_TRUE(files::write_atomic(script, text, 0700));
  return script;
}

struct Case {
  std::string command;
  Json args;
  CommandResult expected;
  std::string window = "main";  // the calling page's window
};

class ShellCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    identity_ = {"Shell Demo", "0.1.0", "com.tindleworks.shell-demo", "shell-demo", "", {}};
    for (const char* label : {"main", "other"}) {
      WindowConfig c;
      c.label = label;
      windows_.add(std::make_unique<HeadlessWindow>(c, identity_));
    }
    windows_.set_close_hook([this](Window& w) {
      closing_.push_back(w.label());
      return w.label() == "main" ? CloseVerdict::keep : CloseVerdict::close;
    });
    log_ = env_.root() / "opened";
    opener_ = os::XdgOpener(opener_script(env_.root(), log_, 0).string());
    services_ = {identity_, &windows_, &events_, nullptr, &opener_, &notifier_, &autostart_, std::nullopt,
                 nullptr, nullptr, env_.root() / "program", [this](int code) { exits_.push_back(code); }, [] {}};
    ASSERT_TRUE(register_shell_commands(registry_, services_));
  }

  CommandResult invoke(const std::string& name, const Json& args, const std::string& window = "main") {
    const Command* c = registry_.find(name);
    if (!c) return std::unexpected("no command " + name);
    Args a(name, args);
    a.set_window(window);
    return c->run(a);
  }

  void run_table(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      auto got = invoke(c.command, c.args, c.window);
      EXPECT_EQ(got, c.expected) << c.command << " " << c.args.dump() << " from " << c.window << ": "
                                 << (got ? got->dump() : got.error()) << " instead of "
                                 << (c.expected ? c.expected->dump() : c.expected.error());
    }
  }

  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  core::testing::IsolatedEnv env_;
  Identity identity_;
  WindowSet windows_;
  RecordingEmitter events_;
  os::RecordingNotifier notifier_;
  os::XdgAutostart autostart_;
  std::filesystem::path log_;
  os::XdgOpener opener_;
  ShellServices services_;
  CommandRegistry registry_;
  std::vector<std::string> closing_;
  std::vector<int> exits_;
};

std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

TEST_F(ShellCommands, WindowsWithoutADisplayKeepTheirState) {
  run_table({
      {"plugin:window|is_visible", {}, false},
      {"plugin:window|show", {}, nullptr},
      {"plugin:window|is_visible", {}, true},
      // The label names another window than the caller's.
      {"plugin:window|is_visible", {{"label", "other"}}, false},
      {"plugin:window|is_visible", {}, false, "other"},
      {"plugin:window|set_focus", {}, nullptr},
      {"plugin:window|is_focused", {}, true},
      // A hidden window cannot take the focus.
      {"plugin:window|set_focus", {{"label", "other"}}, nullptr},
      {"plugin:window|is_focused", {{"label", "other"}}, false},
      {"plugin:window|minimize", {}, nullptr},
      {"plugin:window|is_minimized", {}, true},
      {"plugin:window|is_focused", {}, false},
      {"plugin:window|unminimize", {}, nullptr},
      {"plugin:window|is_minimized", {}, false},
      {"plugin:window|toggle_maximize", {}, nullptr},
      {"plugin:window|is_maximized", {}, true},
      {"plugin:window|toggle_maximize", {}, nullptr},
      {"plugin:window|is_maximized", {}, false},
      {"plugin:window|title", {}, "Shell Demo"},
      {"plugin:window|set_title", {{"value", "Renamed"}}, nullptr},
      {"plugin:window|title", {}, "Renamed"},
      {"plugin:window|title", {{"label", "other"}}, "Shell Demo"},
      {"plugin:window|hide", {}, nullptr},
      {"plugin:window|is_visible", {}, false},
      {"plugin:window|set_always_on_top", {{"value", true}}, nullptr},
      {"plugin:window|start_dragging", {}, nullptr},
      {"plugin:window|set_title", {},
       error("invalid args `value` for command `plugin:window|set_title`: command plugin:window|set_title missing "
             "required key value")},
      {"plugin:window|set_always_on_top", {{"value", "yes"}},
       error("invalid args `value` for command `plugin:window|set_always_on_top`: invalid type: string \"yes\", "
             "expected a boolean")},
      {"plugin:window|show", {{"label", "ghost"}}, error("window ghost not found")},
      {"plugin:window|show", {{"label", 5}},
       error("invalid args `label` for command `plugin:window|show`: invalid type: integer `5`, expected a string")},
      // A call from no window must name one.
      {"plugin:window|show", {},
       error("invalid args `label` for command `plugin:window|show`: command plugin:window|show missing required key "
             "label"),
       ""},
  });
}

TEST_F(ShellCommands, SetSizeReadsAWidthAndAHeight) {
  run_table({
      {"plugin:window|set_size", {{"value", {{"width", 640}, {"height", 400}}}}, nullptr},
      {"plugin:window|set_size", {{"value", {{"width", -1}, {"height", 400}}}},
       error("invalid args `value` for command `plugin:window|set_size`: width: invalid value: integer `-1`, expected "
             "u32 at line 1 column 24")},
      {"plugin:window|set_size", {{"value", {{"width", 640}}}},
       error("invalid args `value` for command `plugin:window|set_size`: missing field `height` at line 1 column 13")},
  });
  auto* main = dynamic_cast<HeadlessWindow*>(windows_.find("main"));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->size().width, 640);
  EXPECT_EQ(main->size().height, 400);
}

// Options are read whole, filters included, before a dialog needs the display.
TEST_F(ShellCommands, DialogOptionsAreReadBeforeTheDisplay) {
  const std::string open = "invalid args `options` for command `plugin:dialog|open`: ";
  run_table({
      {"plugin:dialog|open", {}, error("dialogs need a display")},
      {"plugin:dialog|open",
       {{"options", {{"directory", nullptr}, {"filters", {{{"name", "Images"}, {"extensions", {"png"}}}}}}}},
       error("dialogs need a display")},
      {"plugin:dialog|save", {{"options", {{"filters", nullptr}}}}, error("dialogs need a display")},
      {"plugin:dialog|open", {{"options", {{"directory", "yes"}}}},
       error(open + "directory: invalid type: string \"yes\", expected a boolean at line 1 column 18")},
      {"plugin:dialog|open", {{"options", {{"filters", "png"}}}}, error(open + "filters: expected a sequence")},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"extensions", Json::array()}}}}}}},
       error(open + "filters: missing field `name` at line 1 column 17")},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"name", "a"}, {"extensions", "png"}}}}}}},
       error(open + "filters: extensions: expected a sequence of strings")},
      {"plugin:dialog|save", {{"options", {{"title", 5}}}},
       error("invalid args `options` for command `plugin:dialog|save`: title: invalid type: integer `5`, expected a "
             "string at line 1 column 10")},
  });
}

TEST_F(ShellCommands, WithADisplayTheDialogsAnswerWhatTheUserChose) {
  os::RecordingDialogs dialogs;
  services_.dialogs = &dialogs;
  struct Choice {
    std::vector<std::string> open;
    std::optional<std::string> save;
    bool ask = false;
    Case c;
  };
  const Json filters = {{{"name", "Images"}, {"extensions", {"png", "jpg"}}}};
  const std::vector<Choice> choices = {
      {{}, {}, false, {"plugin:dialog|open", {}, nullptr}},
      {{"/a.png"}, {}, false, {"plugin:dialog|open", {{"options", {{"filters", filters}}}}, "/a.png"}},
      {{"/a.png", "/b.png"},
       {},
       false,
       {"plugin:dialog|open", {{"options", {{"multiple", true}, {"directory", true}}}},
        Json::array({"/a.png", "/b.png"})}},
      {{}, "/srv/out.txt", false, {"plugin:dialog|save", {{"options", {{"defaultPath", "/srv"}}}}, "/srv/out.txt"}},
      {{}, std::nullopt, false, {"plugin:dialog|save", {}, nullptr}},
      {{}, {}, true, {"plugin:dialog|ask", {{"message", "Sure?"}, {"kind", "warning"}}, true}},
      {{}, {}, false, {"plugin:dialog|confirm", {{"message", "Go?"}, {"okLabel", "Go"}}, false}},
      {{}, {}, false, {"plugin:dialog|message", {{"message", "Saved"}, {"title", "Done"}}, nullptr}},
  };
  for (const auto& choice : choices) {
    dialogs.open_answer = choice.open;
    dialogs.save_answer = choice.save;
    dialogs.ask_answer = choice.ask;
    run_table({choice.c});
  }
  ASSERT_EQ(dialogs.opened.size(), 3u);
  EXPECT_EQ(dialogs.opened[1].filters.at(0).extensions, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_TRUE(dialogs.opened[2].multiple && dialogs.opened[2].directory);
  ASSERT_EQ(dialogs.saved.size(), 2u);
  EXPECT_EQ(dialogs.saved[0].default_path, "/srv");
  ASSERT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(dialogs.questions[0].second, os::Question::yes_no);
  EXPECT_EQ(dialogs.questions[0].first.kind, os::MessageKind::warning);
  EXPECT_EQ(dialogs.questions[1].second, os::Question::ok_cancel);
  EXPECT_EQ(dialogs.questions[1].first.ok_label, "Go");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, "Done");
}

TEST_F(ShellCommands, CloseAsksTheHookWhichMayKeepTheWindow) {
  run_table({
      {"plugin:window|close", {}, nullptr},
      {"plugin:window|title", {}, "Shell Demo"},
      {"plugin:window|close", {{"label", "other"}}, nullptr},
      {"plugin:window|title", {{"label", "other"}}, error("window other not found")},
  });
  EXPECT_EQ(closing_, (std::vector<std::string>{"main", "other"}));
}

TEST_F(ShellCommands, IdentityEventsNotificationsAndExit) {
  run_table({
      {"plugin:app|version", {}, "0.1.0"},
      {"plugin:app|name", {}, "Shell Demo"},
      {"plugin:app|identifier", {}, "com.tindleworks.shell-demo"},
      {"plugin:event|emit", {{"event", "saved"}, {"payload", {{"id", 7}}}}, nullptr},
      {"plugin:event|emit_to", {{"target", "other"}, {"event", "ping"}}, nullptr},
      {"plugin:event|emit", {{"payload", 1}},
       error("invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing required key "
             "event")},
      {"plugin:notification|notify", {{"options", {{"title", "Done"}, {"body", "All saved"}}}}, nullptr},
      {"plugin:notification|notify", {{"options", {{"title", "Title only"}}}}, nullptr},
      {"plugin:notification|notify", {{"options", {{"body", "no title"}}}},
       error("invalid args `options` for command `plugin:notification|notify`: missing field `title` at line 1 "
             "column 19")},
      {"plugin:notification|is_permission_granted", {}, true},
      {"plugin:notification|request_permission", {}, "granted"},
      {"plugin:process|exit", {{"code", 3}}, nullptr},
      {"plugin:process|exit", {}, nullptr},
      {"plugin:process|exit", {{"code", 261}}, nullptr},
      {"plugin:process|exit", {{"code", "x"}},
       error("invalid args `code` for command `plugin:process|exit`: invalid type: string \"x\", expected i64")},
      {"plugin:updater|check", {}, error("the updater is not configured")},
  });
  EXPECT_EQ(events_.emitted(), (std::vector<RecordingEmitter::Emitted>{{std::nullopt, "saved", {{"id", 7}}},
                                                                       {"other", "ping", nullptr}}));
  EXPECT_EQ(notifier_.shown(), (std::vector<std::pair<std::string, std::string>>{{"Done", "All saved"},
                                                                               {"Title only", "<none>"}}));
  EXPECT_EQ(exits_, (std::vector<int>{3, 0, 5}));
}

TEST_F(ShellCommands, DialogsNeedADisplayButReadTheirArgumentsFirst) {
  run_table({
      {"plugin:dialog|open", {}, error("dialogs need a display")},
      {"plugin:dialog|open", {{"options", {{"multiple", true}, {"filters", {{{"name", "Images"}, {"extensions", {"png"}}}}}}}},
       error("dialogs need a display")},
      {"plugin:dialog|save", {{"options", {{"title", "Save as"}}}}, error("dialogs need a display")},
      {"plugin:dialog|message", {{"message", "Hello"}, {"kind", "warning"}}, error("dialogs need a display")},
      {"plugin:dialog|ask", {{"message", "Sure?"}}, error("dialogs need a display")},
      {"plugin:dialog|confirm", {{"message", "Sure?"}, {"cancelLabel", "Back"}}, error("dialogs need a display")},
      {"plugin:dialog|message", {},
       error("invalid args `message` for command `plugin:dialog|message`: command plugin:dialog|message missing "
             "required key message")},
      {"plugin:dialog|ask", {{"message", "Sure?"}, {"kind", "fatal"}},
       error("invalid args `kind` for command `plugin:dialog|ask`: unknown variant `fatal`, expected one of `info`, "
             "`warning`, `error`")},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"name", "Images"}, {"extensions", "png"}}}}}}},
       error("invalid args `options` for command `plugin:dialog|open`: filters: extensions: expected a sequence of "
             "strings")},
      {"plugin:dialog|open", {{"options", {{"directory", "yes"}}}},
       error("invalid args `options` for command `plugin:dialog|open`: directory: invalid type: string \"yes\", "
             "expected a boolean at line 1 column 18")},
  });
}

TEST_F(ShellCommands, TheOpenerGetsEachTargetAsOneArgument) {
  // Shell syntax in a target stays text: no shell ever sees it.
  const std::string url = "https://example.test/a b?q=$(touch pwned)&x=`id`;rm -rf ~";
  run_table({
      {"plugin:opener|open_url", {{"url", url}}, nullptr},
      {"plugin:opener|open_path", {{"path", "/srv/data/report 1.pdf"}}, nullptr},
      // A relative path cannot pass for an option of the opener.
      {"plugin:opener|open_path", {{"path", "-rf"}}, nullptr},
      {"plugin:opener|reveal_item_in_dir", {{"path", "/srv/data/report 1.pdf"}}, nullptr},
      {"plugin:shell|open", {{"path", "/srv/data/client_config.json"}}, nullptr},
      {"plugin:opener|open_url", {},
       error("invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing "
             "required key url")},
  });
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(opened(), (std::vector<std::string>{url, "/srv/data/report 1.pdf", cwd + "/-rf", "/srv/data",
                                                 "/srv/data/client_config.json"}));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ShellCommands, AFailingOpenerIsReported) {
  const auto script = opener_script(env_.root(), log_, 4);
  opener_ = os::XdgOpener(script.string());
  run_table({{"plugin:opener|open_url", {{"url", "https://example.test/"}},
              error(script.string() + " failed with exit status 4")}});
  opener_ = os::XdgOpener((env_.root() / "missing").string());
  run_table({{"plugin:opener|open_url", {{"url", "https://example.test/"}},
              error("cannot start " + (env_.root() / "missing").string() + ": No such file or directory")}});
}

TEST_F(ShellCommands, LaunchAtLogin) {
  run_table({
      {"plugin:autostart|is_enabled", {}, false},
      {"plugin:autostart|enable", {}, nullptr},
      {"plugin:autostart|is_enabled", {}, true},
      {"plugin:autostart|disable", {}, nullptr},
      {"plugin:autostart|is_enabled", {}, false},
  });
}

}  // namespace
}  // namespace core::shell
