#pragma once
// A virtual X server of the test's own with a real GTK text view holding the
// keyboard focus (text_target.py), and xclip as the other programs on the
// clipboard: what typing and pasting into another window are tested on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/child_process.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"

namespace core::os::input::testing {

class X11TextTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    if (core::testing::run_command({"sh", "-c", "command -v Xvfb && command -v xclip"}).exit_code != 0)
      GTEST_SKIP() << "Xvfb and xclip are needed (Debian xvfb, xclip)";
    xvfb_ = std::make_unique<core::testing::ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    auto number = xvfb_->line();
    ASSERT_TRUE(number) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + *number).c_str(), 1);
    const auto script = std::filesystem::path(__FILE__).parent_path() / "text_target.py";
    target_ = std::make_unique<core::testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", script.string(), received_.string()});
    ASSERT_EQ(target_->line(std::chrono::seconds(15)).value_or("<nothing>"), "ready");
  }

  void TearDown() override {
    owners_.clear();
    target_.reset();
    xvfb_.reset();
  }

  // What the view holds now.
  std::string received() const {
    std::ifstream in(received_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Whether the view comes to hold exactly `expected`.
  bool receives(const std::string& expected) const {
    return core::testing::eventually([&] { return received() == expected; });
  }

  // Another program copying `bytes` as `target`; it serves them until a
  // later owner takes the clipboard.
  void offer(const std::string& bytes, const std::string& target = "UTF8_STRING") {
    const auto file = dir_.path() / ("offer" + std::to_string(owners_.size()));
    std::ofstream(file, std::ios::binary) << bytes;
    owners_.push_back(std::make_unique<core::testing::ChildProcess>(std::vector<std::string>{
        "xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()}));
    ASSERT_TRUE(core::testing::eventually([&] { return clipboard(target) == bytes; }))
        << "xclip did not take the clipboard";
  }
  // The clipboard as another program pasting `target` reads it; none when
  // nothing answers with it.
  static std::optional<std::string> clipboard(const std::string& target = "UTF8_STRING") {
    auto read = core::testing::run_command({"xclip", "-selection", "clipboard", "-o", "-t", target});
    if (read.exit_code != 0) return std::nullopt;
    return read.out;
  }
  static std::string clipboard_targets() { return clipboard("TARGETS").value_or(""); }

 private:
  core::testing::TempDir dir_;
  std::filesystem::path received_ = dir_.path() / "received";
  std::unique_ptr<core::testing::ChildProcess> xvfb_;
  std::unique_ptr<core::testing::ChildProcess> target_;
  std::vector<std::unique_ptr<core::testing::ChildProcess>> owners_;
};

}  // namespace core::os::input::testing
