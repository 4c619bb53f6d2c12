/*
 * Runs a dispatcher with its loop thread and bridge, and offers two ways to ask it: call() goes
 * over HTTP with the window's token, invoke() goes straight to the dispatcher and blocks for the
 * answer. expect_records() uses call() and compares the text of each reply through member_order().
 */
#include "core/testing/page_surface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace core::testing {

PageSurface::PageSurface(std::size_t task_threads)
    : pool_(task_threads), dispatcher_(registry_, permissions_, loop_, pool_) {
  loop_thread_ = std::thread([this] { loop_.run(); });
  auto bridge = shell::BridgeServer::start(shell::AppConfig{}, dispatcher_);
  if (!bridge) {
    failure_ = "bridge did not start: " + bridge.error().chain();
    return;
  }
  bridge_ = std::move(*bridge);
  base_ = "http://127.0.0.1:" + std::to_string(bridge_->port());
  const std::string url = bridge_->add_window("main", "index.html");
  // The token is what follows the 7 characters of "#token=": a URL ending in "#token=abc" gives
  // "abc".
  token_ = url.substr(url.find("#token=") + 7);
}

PageSurface::~PageSurface() {
  bridge_.reset();
  loop_.quit();
  // The join returns only once run() has, so quit() must come first; a std::thread still joinable
  // when destroyed would terminate the process.
  loop_thread_.join();
}

IpcReply PageSurface::call(std::string_view command, const json::Json& args) const {
  if (!bridge_) return {0, failure_};
  return post_ipc(base_, token_, command, json::compact(args));
}

shell::CommandResult PageSurface::invoke(const std::string& command, json::Json args) const {
  std::promise<shell::CommandResult> reply;
  auto answer = reply.get_future();
  dispatcher_.invoke(command, shell::Args(command, std::move(args)), {"main", true},
                     [&reply](shell::CommandResult r) { reply.set_value(std::move(r)); });
  // Blocks until the callback has set the value, which keeps `reply`, captured by reference, alive
  // for it.
  return answer.get();
}

std::string member_order(std::string_view text) {
  // Without exceptions, malformed text parses to a discarded value, neither object nor array, and
  // so ends as "not a record: ".
  const auto value = json::OrderedJson::parse(text, nullptr, /*allow_exceptions=*/false);
  auto names = [](const json::OrderedJson& record) {
    std::string joined;
    for (const auto& [key, _] : record.items()) joined += (joined.empty() ? "" : ",") + key;
    return joined;
  };
  if (value.is_object()) return names(value);
  if (!value.is_array() || value.empty()) return "not a record: " + std::string(text);
  std::vector<std::string> orders;
  for (const auto& element : value) {
    if (!element.is_object()) return "not a record: " + std::string(text);
    // Orders are kept as first met: [{"a":1,"b":2},{"b":3,"a":4},{"a":5,"b":6}] gives "a,b | b,a".
    if (std::find(orders.begin(), orders.end(), names(element)) == orders.end()) orders.push_back(names(element));
  }
  std::string joined;
  for (const auto& order : orders) joined += (joined.empty() ? "" : " | ") + order;
  return joined;
}

void expect_records(const PageSurface& page, const std::vector<RecordCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto reply = page.call(c.command, c.args);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(member_order(reply.body), c.members) << reply.body;
    if (!c.text.empty()) {
      EXPECT_EQ(reply.body, c.text);
    }
  }
}

}  // namespace core::testing
