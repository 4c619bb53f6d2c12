#pragma once
// A command registry behind the shell's real dispatcher and UI bridge, as an
// application runs it: the main loop on a thread of its own, a task pool and
// one window "main". Tests register an application's commands and read the
// answers as the page reads them, as text off the wire.

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/json.hpp"
#include "core/shell/bridge.hpp"
#include "core/shell/commands.hpp"
#include "core/testing/ipc_call.hpp"

namespace core::testing {

class PageSurface {
 public:
  // A bridge that cannot start answers every call with status 0 and the
  // reason as its body.
  explicit PageSurface(std::size_t task_threads = 1);
  ~PageSurface();  // the bridge goes first, then the loop
  PageSurface(const PageSurface&) = delete;
  PageSurface& operator=(const PageSurface&) = delete;

  shell::CommandRegistry& registry() { return registry_; }
  const shell::Dispatcher& dispatcher() const { return dispatcher_; }
  shell::MainLoop& main_loop() { return loop_; }

  IpcReply call(std::string_view command, const json::Json& args = json::Json::object()) const;
  // The answer as the dispatcher hands it to the bridge, from the calling
  // window "main".
  shell::CommandResult invoke(const std::string& command, json::Json args = json::Json::object()) const;

 private:
  shell::CommandRegistry registry_;
  shell::PermissionTable permissions_;
  shell::MainLoop loop_;
  shell::TaskPool pool_;
  shell::Dispatcher dispatcher_;
  std::thread loop_thread_;
  std::unique_ptr<shell::BridgeServer> bridge_;
  std::string failure_;
  std::string base_;
  std::string token_;
};

// The member names of a record's text as written, "a,b,c"; for a list, the
// distinct orders of its elements joined by " | ", so a list whose records
// all agree reads as one record. Anything else reads as "not a record: ".
std::string member_order(std::string_view text);

struct RecordCase {
  std::string command;
  json::Json args;
  std::string members;    // the declared order
  std::string text = {};  // the whole answer, where its values are fixed
};

// Each command answers 200 with its record's members in the declared order,
// and with the whole text where the case gives one.
void expect_records(const PageSurface& page, const std::vector<RecordCase>& cases);

}  // namespace core::testing
