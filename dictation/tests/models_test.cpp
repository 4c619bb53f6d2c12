// The model catalogue, its commands and the download against a stand-in
// model host over HTTPS.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/base/files.hpp"
#include "core/shell/command_table.hpp"
#include "core/shell/events.hpp"
#include "core/shell/settings_store.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/temp_env.hpp"
#include "dictation/app_state.hpp"
#include "dictation/commands/models_commands.hpp"
#include "dictation/settings.hpp"
#include "dictation/speech/model_catalog.hpp"
#include "dictation/speech/model_download.hpp"
#include "tests/fakes/stream_peer.hpp"

namespace murmelle {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using core::json::OrderedJson;
using core::shell::Args;
using core::shell::RecordingEmitter;
using core::testing::ScopedEnvVar;
using fakes::StreamRoute;

// Runs the model commands through a registry and checks each outcome in several places: the
// returned value or error, the files in the models folder, the events emitted and the requests the
// host saw. A test with downloads first calls serve(), which starts an HTTPS host and points the
// environment at it, and then uses call() as the app's windows would. The state, settings store
// and emitter are built anew for each test of the fixture, so events add up only within one test.
// The last test does without the fixture, because it has to take away the variables that normally
// place the data directory.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An isolated data directory, a stand-in host serving `routes` under
// /models, and the application state the commands work on.
class Models : public ::testing::Test {
 protected:
  // Must come before the first download, since the commands find the host only through the two
  // variables set here. Route paths need the /models prefix to match a first request. It returns
  // void because the ASSERT macros work only in such functions.
  void serve(std::vector<StreamRoute> routes) {
    auto started = fakes::StreamPeer::start(std::move(routes));
    ASSERT_TRUE(started) << started.error().chain();
    host_ = std::move(*started);
    auto ca = env_.root() / "host.pem";
    ASSERT_TRUE(core::files::write_atomic(ca, host_->cert_pem(), 0600));
    // The host signs for itself, so its certificate goes into a file that is named as the CA for
    // the transfer to accept it.
    ca_.emplace("MURMELLE_CA_FILE", ca.string());
    url_.emplace("MURMELLE_MODELS_URL", host_->base_url() + "/models");
  }
  void SetUp() override {
    state_ = make_app_state(Settings{}, nullptr);
    auto store = core::shell::SettingsStore::open(env_.root() / "settings.json");
    ASSERT_TRUE(store) << store.error().message();
    state_->store = std::make_shared<core::shell::SettingsStore>(std::move(*store));
    // The emitter is handed over as a plain pointer, so events_ has to outlive the state that
    // emits to it.
    state_->events->set_target(&events_);
    ASSERT_TRUE(core::shell::add_all(registry_, models_commands(state_)));
  }
  // The name must be a registered command, as the result of find() is used unchecked. The default
  // argument object is empty, which is how a missing key is tested.
  core::shell::CommandResult call(const std::string& name, Json args = Json::object()) {
    return registry_.find(name)->run(Args(name, std::move(args)));
  }
  // Spelled out here and not asked of the downloader, so the tests also fix where the folder lies.
  fs::path models() const { return env_.data_home() / "murmelle" / "models"; }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : events_.emitted()) names.push_back(e.event);
    return names;
  }

  // Members are destroyed in reverse order: the registry and the state go before the emitter they
  // reach, and the environment's directory goes last. Keep that order when adding members.
  core::testing::IsolatedEnv env_;
  std::optional<ScopedEnvVar> ca_, url_;
  std::unique_ptr<fakes::StreamPeer> host_;
  RecordingEmitter events_;
  std::shared_ptr<AppState> state_;
  core::shell::CommandRegistry registry_;
};

TEST_F(Models, TheListFollowsTheCatalogueAndTheFilesPresent) {
  // This base ends in a slash and the one from serve() does not. The URL expected below has a
  // single slash before the file name, so both forms have to work.
  ScopedEnvVar base("MURMELLE_MODELS_URL", "https://models.example/files/");
  fs::create_directories(models());
  ASSERT_TRUE(core::files::write_atomic(models() / "ggml-small.bin", "", 0644));  // empty still counts
  auto list = call("list_whisper_models");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 7u);
  std::vector<std::string> names;
  for (const auto& m : *list) names.push_back(m["name"]);
  // Comparing whole vectors fixes the order as well as the names. The indices below depend on it:
  // 3 is medium.en and 6 is small.
  EXPECT_EQ(names, (std::vector<std::string>{"tiny.en", "base.en", "small.en", "medium.en", "tiny", "base", "small"}));
  // Comparing the dumped text also fixes the order of the keys and the null path of a model that
  // is absent.
  EXPECT_EQ((*list)[3].dump(),
            R"({"name":"medium.en","displayName":"Medium English","sizeMb":1457,"downloaded":false,"path":null,)"
            R"("url":"https://models.example/files/ggml-medium.en.bin"})");
  EXPECT_EQ((*list)[6]["downloaded"], true);
  EXPECT_EQ((*list)[6]["path"], (models() / "ggml-small.bin").string());
}

TEST_F(Models, ADownloadStreamsToThePartFileAndReportsItsProgress) {
  // Seven pieces of 307200 bytes make 2150400 bytes, a little over 2 MiB, so the totals in MB show
  // which way they are rounded.
  const std::string piece(300 * 1024, 'm');
  struct Case {
    std::string name;
    // When false, the response does not state its length, so there is no total from which a
    // percentage could be worked out.
    bool state_length;
  } cases[] = {{"tiny.en", true}, {"base", false}};
  std::vector<StreamRoute> routes;
  for (const auto& c : cases)
    routes.push_back({.path = "/models/ggml-" + c.name + ".bin", .pieces = {piece}, .repeat = 7,
                      .state_length = c.state_length});
  serve(routes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The emitter keeps the events of both cases, so the count taken here marks where this case's
    // own events begin.
    auto before = events_.emitted().size();
    auto done = call("download_whisper_model", {{"modelName", c.name}});
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, nullptr);
    const auto file = models() / ("ggml-" + c.name + ".bin");
    EXPECT_EQ(fs::file_size(file), piece.size() * 7);
    // Written 0600 from the part file's first byte, as the folder is private.
    EXPECT_EQ(core::testing::file_mode(file), 0600u);
    EXPECT_FALSE(fs::exists(file.string() + ".part"));

    auto emitted = events_.emitted();
    emitted.erase(emitted.begin(), emitted.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_FALSE(emitted.empty());
    // Completion has to be the last event. It is taken off here so that whatever remains must be
    // progress.
    EXPECT_EQ(emitted.back().event, "model-download-complete");
    EXPECT_EQ(emitted.back().payload, Json({{"model", c.name}}));
    emitted.pop_back();
    if (!c.state_length) {
      EXPECT_TRUE(emitted.empty()) << "no length, no progress";
      continue;
    }
    ASSERT_FALSE(emitted.empty());
    // Starting at 0 with a strict comparison means the first report must already be above 0 and no
    // percentage may be sent twice.
    double last = 0;
    for (const auto& e : emitted) {
      EXPECT_EQ(e.event, "model-download-progress");
      EXPECT_EQ(e.payload["model"], c.name);
      EXPECT_EQ(e.payload["total_mb"], 2);  // 2.05 MiB, rounded down
      EXPECT_GT(e.payload["percent"].get<double>(), last);
      last = e.payload["percent"].get<double>();
    }
    EXPECT_FLOAT_EQ(static_cast<float>(last), 100.0f);
    EXPECT_EQ(emitted.back().payload["downloaded_mb"], 2);
  }
  auto seen = host_->requests();
  // Two downloads give two requests, so a download makes no extra request, for instance to ask for
  // the size first.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/models/ggml-tiny.en.bin");
}

TEST_F(Models, AFailedDownloadLeavesNoFileAndSaysWhy) {
  // The last two cases meet the same limit in different ways. For tiny.en no length is stated, so
  // the bytes are counted as they arrive: 75 * 1048576 * 1.25 = 98304000. For small, 600 pieces of
  // 1 MiB are stated as 629145600 bytes, above 466 * 1048576 * 1.25 = 610795520, so the stated
  // length alone is enough to refuse it.
  struct Case {
    std::string name;
    StreamRoute route;
    std::string message;  // the start of it
  } cases[] = {
      {"tiny", {.path = "/models/ggml-tiny.bin", .status = 404, .pieces = {"Entry not found"}},
       "Download failed with status: 404 Not Found"},
      {"base.en", {.path = "/models/ggml-base.en.bin", .pieces = {std::string(100000, 'x')}, .drop = true},
       "transfer closed"},
      {"small.en", {.path = "/models/ggml-small.en.bin", .status = 503, .pieces = {}},
       "Download failed with status: 503 Service Unavailable"},
      // 75 MB in the catalogue: a quarter more is the most a body may hold.
      {"tiny.en",
       {.path = "/models/ggml-tiny.en.bin", .pieces = {std::string(1 << 20, 'e')}, .repeat = 1 << 20,
        .state_length = false},
       "Download failed: the model host sent more than 98304000 bytes for 'tiny.en'"},
      {"small",
       {.path = "/models/ggml-small.bin", .pieces = {std::string(1 << 20, 'e')}, .repeat = 600},
       "Download failed: the model host states 629145600 bytes for 'small', more than its 466 MB allow"},
  };
  std::vector<StreamRoute> routes;
  // The routes are copied, because the loop below still needs the cases after serve() has taken
  // its list.
  for (const auto& c : cases) routes.push_back(c.route);
  serve(routes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = call("download_whisper_model", {{"modelName", c.name}});
    ASSERT_FALSE(done);
    // Only the start is compared, since the text of a broken transfer may go on with details such
    // as byte counts.
    EXPECT_TRUE(done.error().starts_with(c.message)) << done.error();
    EXPECT_FALSE(fs::exists(models() / ("ggml-" + c.name + ".bin")));
    EXPECT_FALSE(fs::exists(models() / ("ggml-" + c.name + ".bin.part")));
    // Events of the earlier cases are still in the list, so this holds for all the failures so
    // far.
    for (const auto& name : event_names()) EXPECT_NE(name, "model-download-complete");
  }
  // A later try starts afresh.
  EXPECT_EQ(host_->requests().size(), 5u);
}

TEST_F(Models, RedirectsAreFollowed) {
  // Both Location values begin with a slash, so they replace the whole path, /models included, and
  // keep the host. The last route is listed without the query, yet has to answer the request that
  // carries it.
  serve({{.path = "/models/ggml-tiny.en.bin", .status = 302, .headers = {{"Location", "/cdn/one"}}},
         {.path = "/cdn/one", .status = 307, .headers = {{"Location", "/cdn/two?sig=abc"}}},
         {.path = "/cdn/two", .pieces = {"model ", "bytes"}}});
  auto done = call("download_whisper_model", {{"modelName", "tiny.en"}});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read(models() / "ggml-tiny.en.bin"), "model bytes");
  ASSERT_EQ(host_->requests().size(), 3u);
  // The query has to survive the redirect, as signed download addresses depend on it.
  EXPECT_EQ(host_->requests()[2].target, "/cdn/two?sig=abc");
}

// The model is code the app runs: an HTTPS host may not send it on through
// plain HTTP.
TEST_F(Models, ARedirectFromHttpsToPlainHttpIsRefused) {
  // This second host would serve a complete model, so if the redirect were followed the download
  // would succeed and the test would fail.
  auto plain = fakes::StreamPeer::start({{.path = "/ggml-tiny.en.bin", .pieces = {"swapped model"}}}, fakes::Scheme::http);
  ASSERT_TRUE(plain) << plain.error().chain();
  const std::string target = (*plain)->base_url() + "/ggml-tiny.en.bin";
  serve({{.path = "/models/ggml-tiny.en.bin", .status = 302, .headers = {{"Location", target}}}});
  auto done = call("download_whisper_model", {{"modelName", "tiny.en"}});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "redirect from HTTPS to plain HTTP refused (" + target + ")");
  // The refusal has to come before any request is sent to the plain host, not after its answer.
  EXPECT_TRUE((*plain)->requests().empty());
  EXPECT_FALSE(fs::exists(models() / "ggml-tiny.en.bin"));
  EXPECT_FALSE(fs::exists(models() / "ggml-tiny.en.bin.part"));
}

TEST_F(Models, NamesOutsideTheCatalogueOrAlreadyThereMakeNoRequest) {
  // The host has no routes but is running, so a request made by mistake would show up in its list.
  serve({});
  fs::create_directories(models());
  // Four bytes are nothing like the catalogue's size for this model. Being present is enough for
  // the command to succeed and leave the file as it is.
  ASSERT_TRUE(core::files::write_atomic(models() / "ggml-base.en.bin", "kept", 0644));
  auto present = call("download_whisper_model", {{"modelName", "base.en"}});
  ASSERT_TRUE(present) << present.error();
  EXPECT_EQ(read(models() / "ggml-base.en.bin"), "kept");
  // The names are matched exactly: another case, a path that ends in a known name and the empty
  // string are all unknown.
  for (std::string name : {"large", "Base.en", "../base.en", ""}) {
    SCOPED_TRACE(name);
    auto unknown = call("download_whisper_model", {{"modelName", name}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown model: " + name);
  }
  auto missing = call("download_whisper_model");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `modelName` for command `download_whisper_model`: command download_whisper_model missing "
            "required key modelName");
  EXPECT_TRUE(host_->requests().empty());
  // The model already present also emits nothing, so its success comes without a completion event.
  EXPECT_TRUE(events_.emitted().empty());
}

TEST_F(Models, ASecondDownloadOfTheSameModelSharesTheFirstsOutcome) {
  // The first transfer is cut off after its first piece, once the second
  // download has had every chance to start a request of its own.
  auto release = std::make_shared<std::promise<void>>();
  // A shared_future can be copied into the route's callback, which a plain future cannot.
  std::shared_future<void> released = release->get_future().share();
  serve({{.path = "/models/ggml-tiny.bin",
          .pieces = {"first piece"},
          .drop = true,
          .before_end = [released] { released.wait(); }}});
  auto first = std::async(std::launch::async, [&] { return call("download_whisper_model", {{"modelName", "tiny"}}); });
  // The first request must have reached the host before the second call starts, or it would be
  // open which of the two made it.
  ASSERT_TRUE(core::testing::eventually([&] { return host_->requests().size() == 1; }));
  auto second = std::async(std::launch::async, [&] { return call("download_whisper_model", {{"modelName", "tiny"}}); });
  // Releasing the first transfer before the second call waits on it could let that call begin
  // after the failure and make its own request.
  ASSERT_TRUE(core::testing::eventually([] { return models::downloader::downloads_waiting("tiny") == 1; }));
  release->set_value();
  auto a = first.get();
  auto b = second.get();
  ASSERT_FALSE(a);
  ASSERT_FALSE(b);
  EXPECT_EQ(a.error(), b.error());
  EXPECT_EQ(host_->requests().size(), 1u);
}

TEST_F(Models, DeleteAndSelectWorkOnTheFilesOnly) {
  fs::create_directories(models());
  // The name custom is not in the catalogue, so selecting and deleting go by the file on disk,
  // unlike downloading.
  ASSERT_TRUE(core::files::write_atomic(models() / "ggml-custom.bin", "x", 0644));

  auto absent = call("select_whisper_model", {{"modelName", "tiny"}});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "Model 'tiny' is not downloaded");
  // A refused selection leaves the default model in place.
  EXPECT_EQ(snapshot_settings(*state_).whisperModel, "base.en");

  auto chosen = call("select_whisper_model", {{"modelName", "custom"}});
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(snapshot_settings(*state_).whisperModel, "custom");
  // The choice has to reach the settings store as well as the settings in memory.
  auto stored = state_->store->get("settings");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["whisperModel"], "custom");

  // Deleting leaves the selection alone; deleting again is no error.
  for (int round = 0; round < 2; ++round) {
    auto deleted = call("delete_whisper_model", {{"modelName", "custom"}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_FALSE(fs::exists(models() / "ggml-custom.bin"));
  }
  EXPECT_EQ(snapshot_settings(*state_).whisperModel, "custom");

  // A name that is not a plain file name reaches no file.
  ASSERT_TRUE(core::files::write_atomic(env_.data_home() / "murmelle" / "ggml-x.bin", "outside", 0644));
  // The length is given for the third name because a string built from the literal alone would end
  // at its zero byte.
  for (std::string name : {std::string("../../ggml-x"), std::string("a/b"), std::string("x\0y", 3), std::string("..")}) {
    SCOPED_TRACE(name);
    auto refused = call("delete_whisper_model", {{"modelName", name}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid model name: " + name);
    auto not_selected = call("select_whisper_model", {{"modelName", name}});
    // Only the failure is fixed for select, not its wording.
    ASSERT_FALSE(not_selected);
  }
  EXPECT_TRUE(fs::exists(env_.data_home() / "murmelle" / "ggml-x.bin"));
}

TEST(ModelsDir, WithoutADataDirectoryItIsUnderTheWorkingDirectory) {
  core::testing::TempDir cwd;
  ScopedEnvVar home("HOME", std::nullopt);
  ScopedEnvVar data("XDG_DATA_HOME", std::nullopt);
  auto previous = fs::current_path();
  // The working directory belongs to the whole process, so it is changed just for the call and the
  // check for the folder, and put back before the expectations.
  fs::current_path(cwd.path());
  auto dir = models::downloader::models_dir();
  bool made = fs::is_directory(cwd.path() / "murmelle" / "models");
  fs::current_path(previous);
  // Paths compare by their parts, so the leading dot is part of the expected result.
  EXPECT_EQ(dir, fs::path(".") / "murmelle" / "models");
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace murmelle
