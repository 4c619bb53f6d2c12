/*
 * Stands in for a real window by keeping its title, size and flags as plain members that the
 * setters write and the queries read back. The flags are mostly independent, except that focus
 * depends on the window being visible and not minimized. There is no locking, so calls from
 * several threads need ordering by the caller.
 */
#pragma once
// A window without a display: nothing is on screen, so it starts hidden, and
// every operation changes only the state that the queries report.

#include "core/shell/desktop/window.hpp"

namespace core::shell {

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(const WindowConfig& config, const Identity& identity)
      : label_(config.label), title_(window_title(config, identity)), size_(config.size),
        always_on_top_(config.always_on_top) {}

  const std::string& label() const override { return label_; }

  void show() override { visible_ = true; }
  void hide() override {
    visible_ = false;
    focused_ = false;
  }
  // After minimize(), a call here leaves the focus false; unminimize() does not bring it back, so
  // set_focus() must be called again.
  void set_focus() override { focused_ = visible_ && !minimized_; }
  void minimize() override {
    minimized_ = true;
    focused_ = false;
  }
  void unminimize() override { minimized_ = false; }
  void maximize() override { maximized_ = true; }
  void unmaximize() override { maximized_ = false; }
  void start_dragging() override {}

  bool is_visible() const override { return visible_; }
  bool is_focused() const override { return focused_; }
  bool is_maximized() const override { return maximized_; }
  bool is_minimized() const override { return minimized_; }

  std::string title() const override { return title_; }
  void set_title(const std::string& title) override { title_ = title; }
  void set_size(Size size) override { size_ = size; }
  void set_always_on_top(bool on_top) override { always_on_top_ = on_top; }

  // An error instead of a silent success, because the callback would not be called for any choice.
  Status popup_menu(const std::vector<os::MenuItem>&, OnMenuItem) override {
    return fail("no display to show a menu on");
  }

  // Title, size and the other flags stay readable afterwards.
  void destroy() override { visible_ = focused_ = false; }

  Size size() const { return size_; }
  bool always_on_top() const { return always_on_top_; }

 private:
  std::string label_;
  std::string title_;
  Size size_;
  bool always_on_top_;
  bool visible_ = false;
  bool focused_ = false;
  bool maximized_ = false;
  bool minimized_ = false;
};

}  // namespace core::shell
