/*
 * Sends commands through a real dispatcher and checks the answer, the thread it came from and what
 * holds when calls compete. The fixture registers handlers and a permission table, then starts the
 * main loop on a second thread, while a pool of two threads takes the tasks. Tests add the
 * handlers they need, invoke them by name and block on a future until the reply arrives. The
 * dispatcher is built before SetUp fills the registry and the table, so the tests depend on it
 * seeing later changes to both.
 */
#include "core/shell/commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/testing/eventually.hpp"

namespace core::shell {
namespace {

using json::Json;

// A registry with one command of each kind, a permission table granting one
// shell command to "main", and a main loop running on its own thread.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.add("where", RunOn::main_thread, [](const Args&) -> CommandResult {
      // The id is hashed because JSON can carry a number but not a thread id; equal ids give equal
      // hashes, so the result can be compared with main_id_.
      return Json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    }));
    ASSERT_TRUE(registry_.add("echo_task", RunOn::task, [](const Args& a) -> CommandResult {
      auto title = a.required<std::string>("title");
      if (!title) return std::unexpected(title.error());
      return Json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    }));
    ASSERT_TRUE(registry_.add("fails", RunOn::main_thread,
                              [](const Args&) -> CommandResult { return std::unexpected("Vault is locked"); }));
    ASSERT_TRUE(registry_.add("throws", RunOn::task,
                              [](const Args&) -> CommandResult { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(registry_.add("plugin:app|version", RunOn::main_thread,
                              [](const Args&) -> CommandResult { return Json("1.0.13"); }));
    // Window "main" gets core:app:default and there are no scopes, so plugin:app commands pass the
    // check while plugin:window commands are refused.
    auto table = PermissionTable::build({{{"c", {"main"}, {"core:app:default"}}}, {}});
    ASSERT_TRUE(table);
    table_ = std::move(*table);
    main_thread_ = std::thread([this] { loop_.run(); });
    main_id_ = std::hash<std::thread::id>{}(main_thread_.get_id());
  }
  void TearDown() override {
    // quit() has to come first: join() waits for run() to return, and nothing else here ends the
    // loop.
    loop_.quit();
    main_thread_.join();
  }

  // Turns the callback into a blocking call. The callback can hold p by reference because f.get()
  // keeps this frame alive until the answer is set. A second set_value would throw, so the helper
  // relies on one answer per call.
  CommandResult call(const std::string& name, Json args = Json::object(), Caller caller = {"main", true}) {
    std::promise<CommandResult> p;
    auto f = p.get_future();
    dispatcher_.invoke(name, Args(name, std::move(args)), caller, [&](CommandResult r) { p.set_value(std::move(r)); });
    return f.get();
  }

  // Destruction runs in reverse: the dispatcher goes before the pool, and the registry with its
  // handlers goes last. The four members above dispatcher_ are what it is initialised from, so
  // they must stay declared before it.
  CommandRegistry registry_;
  PermissionTable table_;
  MainLoop loop_;
  TaskPool pool_{2};
  Dispatcher dispatcher_{registry_, table_, loop_, pool_};
  std::thread main_thread_;
  std::size_t main_id_ = 0;
};

TEST_F(DispatcherTest, DirectCommandsRunOnTheMainLoopTasksOnThePool) {
  EXPECT_EQ(call("where"), CommandResult(Json(main_id_)));
  auto task = call("echo_task", {{"title", "t"}});
  ASSERT_TRUE(task);
  EXPECT_NE(*task, Json(main_id_));
  EXPECT_NE(*task, Json(std::hash<std::thread::id>{}(std::this_thread::get_id())));
}

TEST_F(DispatcherTest, Replies) {
  struct Case {
    std::string name;
    Json args;
    Caller caller;
    CommandResult expected;
  };
  // The rows also fix the order of the checks: plugin:window|show is not registered either, yet it
  // gets the refusal, so permission is decided before the name is looked up. Names match exactly,
  // and the trailing blank of "where " shows up as two blanks in the answer.
  const std::vector<Case> cases = {
      {"fails", {}, {"main", true}, std::unexpected("Vault is locked")},
      {"throws", {}, {"main", true}, std::unexpected("boom")},
      {"echo_task", Json::object(), {"main", true},
       std::unexpected("invalid args `title` for command `echo_task`: command echo_task missing required key title")},
      {"Where", {}, {"main", true}, std::unexpected("command Where not found")},
      {"where ", {}, {"main", true}, std::unexpected("command where  not found")},
      {"plugin:app|version", {}, {"main", true}, Json("1.0.13")},
      {"plugin:app|version", {}, {"settings", true}, std::unexpected("Command plugin:app|version not allowed by ACL")},
      {"plugin:app|version", {}, {"main", false}, std::unexpected("Command plugin:app|version not allowed by ACL")},
      // Granted but not provided by this shell build.
      {"plugin:app|name", {}, {"main", true}, std::unexpected("command plugin:app|name not found")},
      {"plugin:window|show", {}, {"main", true}, std::unexpected("Command plugin:window|show not allowed by ACL")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args, c.caller), c.expected) << c.name;
}

// An application may word the answer to an unknown name its own way; the
// names it does have, and the refusals, are answered as before.
TEST_F(DispatcherTest, AnUnknownNameIsAnsweredInTheRegistrysOwnWording) {
  registry_.set_not_found_text([](std::string_view name) { return "Command " + std::string(name) + " not found"; });
  EXPECT_EQ(call("Where"), CommandResult(std::unexpected("Command Where not found")));
  EXPECT_EQ(call("plugin:app|name"), CommandResult(std::unexpected("Command plugin:app|name not found")));
  EXPECT_EQ(call("where"), CommandResult(Json(main_id_)));
  EXPECT_EQ(call("plugin:window|show"),
            CommandResult(std::unexpected("Command plugin:window|show not allowed by ACL")));
}

TEST_F(DispatcherTest, ARefusedShellCommandNeverRunsItsHandler) {
  bool ran = false;
  // The command is registered but not granted, so the failure below cannot come from an unknown
  // name, and the flag would reveal a handler that ran before the refusal.
  ASSERT_TRUE(registry_.add("plugin:window|set_size", RunOn::main_thread, [&](const Args&) -> CommandResult {
    ran = true;
    return Json();
  }));
  EXPECT_FALSE(call("plugin:window|set_size"));
  EXPECT_FALSE(ran);
}

TEST_F(DispatcherTest, MainThreadCommandsNeverOverlap) {
  std::atomic<int> inside{0}, most{0};
  ASSERT_TRUE(registry_.add("slow", RunOn::main_thread, [&](const Args&) -> CommandResult {
    // ++inside yields 1 for a handler running alone and 2 when another is still in its sleep; most
    // keeps the peak. The sleep holds each handler open long enough for an overlap to show.
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --inside;
    return Json();
  }));
  std::vector<std::future<CommandResult>> replies;
  // std::launch::async is needed: deferred calls would run inside get(), one after the other, and
  // the test would pass without any competition.
  for (int i = 0; i < 8; ++i) replies.push_back(std::async(std::launch::async, [&] { return call("slow"); }));
  for (auto& r : replies) EXPECT_TRUE(r.get());
  EXPECT_EQ(most.load(), 1);
}

// Every pool thread held by a task that waits on its peer: a command on a
// lane of its own still answers, and the held ones answer once let go.
TEST_F(DispatcherTest, ALaneCommandNeverQueuesBehindTheTasks) {
  std::promise<void> peer;
  std::shared_future<void> answered = peer.get_future().share();
  std::atomic<int> waiting{0};
  ASSERT_TRUE(registry_.add("waits_on_peer", RunOn::task, [answered, &waiting](const Args&) -> CommandResult {
    ++waiting;
    answered.wait();
    return Json("late");
  }));
  ASSERT_TRUE(registry_.add_on_lane("keystroke", std::make_shared<TaskPool>(1),
                                    [](const Args&) -> CommandResult { return Json("echoed"); }));
  std::vector<std::future<CommandResult>> held;
  // Four calls meet two pool threads: two handlers start and wait, the other two stay queued, so
  // the counter rests at 2 until the peer answers.
  for (int i = 0; i < 4; ++i) held.push_back(std::async(std::launch::async, [&] { return call("waits_on_peer"); }));
  ASSERT_TRUE(testing::eventually([&] { return waiting == 2; }));  // both pool threads
  EXPECT_EQ(call("keystroke"), CommandResult(Json("echoed")));
  EXPECT_EQ(registry_.find("keystroke")->run_on, RunOn::task);
  peer.set_value();
  for (auto& h : held) EXPECT_EQ(h.get(), CommandResult(Json("late")));
}

// Asynchronous commands hold no thread while they wait: more calls wait at
// once than the pool has threads, and each is answered when its reply is.
TEST_F(DispatcherTest, AsynchronousCommandsAnswerThroughTheirReply) {
  std::mutex m;
  std::vector<Reply> waiting;
  ASSERT_TRUE(registry_.add_async("later", RunOn::task, [&](const Args& a, Reply reply) {
    std::lock_guard lock(m);
    waiting.push_back(reply);
    if (a.object().contains("twice")) reply(Json("first"));
  }));
  // The reply is let go without being called, which has to end in an error answer instead of
  // leaving the caller blocked.
  ASSERT_TRUE(registry_.add_async("dropped", RunOn::task, [](const Args&, Reply) {}));
  ASSERT_TRUE(registry_.add_async("answers_then_throws", RunOn::main_thread, [](const Args&, Reply reply) {
    reply(Json("answered"));
    throw std::runtime_error("late");
  }));
  std::vector<std::future<CommandResult>> replies;
  for (int i = 0; i < 5; ++i) replies.push_back(std::async(std::launch::async, [&] { return call("later"); }));
  // Polls for about a second (500 tries of 2 ms), releasing m before each sleep so that the
  // handlers can add their replies.
  for (int tries = 0; tries < 500; ++tries) {
    {
      std::lock_guard lock(m);
      if (waiting.size() == 5) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    std::lock_guard lock(m);
    ASSERT_EQ(waiting.size(), 5u) << "five calls wait on a pool of two threads";
    for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i](Json(i));
  }
  // Calls may reach the vector in any order, so the answers 0 to 4 are gathered in a set; a
  // duplicated answer would leave fewer than five.
  std::set<Json> answered;
  for (auto& r : replies) answered.insert(r.get().value());
  EXPECT_EQ(answered.size(), 5u);
  EXPECT_EQ(call("later", {{"twice", true}}), CommandResult(Json("first")));
  {
    std::lock_guard lock(m);
    // The last entry belongs to the "twice" call. Its call() has returned and its promise is gone,
    // so passing this reply on would touch a dead object.
    waiting.back()(Json("second"));  // ignored: the call has its answer
  }
  EXPECT_EQ(call("dropped"), CommandResult(std::unexpected("command dropped ended without an answer")));
  EXPECT_EQ(call("answers_then_throws"), CommandResult(Json("answered")));
}

TEST_F(DispatcherTest, HandlersReachTheEventsAndTheCallingWindow) {
  RecordingEmitter events;
  Dispatcher with_events{registry_, table_, loop_, pool_, events};
  ASSERT_TRUE(registry_.add("notify", RunOn::task, [](const Args& a) -> CommandResult {
    a.events().emit_to(a.window(), "done", {{"from", a.window()}});
    return Json();
  }));
  std::promise<CommandResult> p;
  with_events.invoke("notify", Args("notify", Json::object()), {"main", true},
                     [&](CommandResult r) { p.set_value(std::move(r)); });
  ASSERT_TRUE(p.get_future().get());
  EXPECT_EQ(events.emitted(), (std::vector<RecordingEmitter::Emitted>{{"main", "done", {{"from", "main"}}}}));
}

TEST(CommandRegistry, ANameIsRegisteredOnce) {
  CommandRegistry r;
  auto h = [](const Args&) -> CommandResult { return Json(); };
  ASSERT_TRUE(r.add("lock_vault", RunOn::task, h));
  // The second attempt asks for a different RunOn, so the last check can tell that the first
  // registration was kept.
  auto again = r.add("lock_vault", RunOn::main_thread, h);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "command lock_vault is registered twice");
  EXPECT_EQ(r.find("lock_vault")->run_on, RunOn::task);
}

}  // namespace
}  // namespace core::shell
