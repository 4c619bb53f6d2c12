/*
 * Runs a live hub process for each test and gives the test what it needs to act as the hub's
 * client. Setup is a strict chain: the hub writes its configuration, the certificate and port in
 * it make the HTTP client, and a health check through that client shows the API is up. Tests then
 * see the hub from outside, through its API and its database file, and the vault's side through
 * recorded events.
 */
#pragma once
// The real pellmoor on its fixed ports, in a private network namespace (see
// core/testing/private_network.hpp); each test starts the hub with its own data directory,
// which is also where the vault looks for the hub's client configuration.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/net/client.hpp"
#include "core/net/runtime.hpp"
#include "core/proc/process.hpp"
#include "core/shell/events.hpp"
#include "core/sqlite/database.hpp"
#include "core/testing/command.hpp"
#include "core/testing/eventually.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"
#include "vault/hub_link/hub_client.hpp"
#include "vault/hub_link/hub_config.hpp"

namespace lockmere::hub::testing {

using core::testing::eventually;

// Counts only events with no window and a null payload; the same name sent with either does not
// count.
inline std::size_t count_of(const core::shell::RecordingEmitter& events, std::string_view name) {
  std::size_t n = 0;
  for (const auto& e : events.emitted())
    if (e.event == name && !e.window && e.payload.is_null()) ++n;
  return n;
}

class RealHub : public ::testing::Test {
 protected:
  // A failed ASSERT leaves this method at once and the test body is skipped, so each step may rely
  // on the ones before it. The variables are cleared before the start, so the hub cannot inherit
  // them from the machine's environment.
  void SetUp() override {
    ::unsetenv("OTEL_SERVICE_NAME");
    ::unsetenv("OTEL_RESOURCE_ATTRIBUTES");
    ::unsetenv("OTEL_METRIC_EXPORT_TIMEOUT");
    auto started = core::proc::Process::start({.argv = {PELLMOOR_EXE, "--headless"},
                                               .out = core::proc::Output::discard,
                                               .err = core::proc::Output::inherit});
    ASSERT_TRUE(started) << started.error().chain();
    // Stored before the waits below: TearDown runs even when one of them fails, and must find the
    // process to stop it.
    hub_.emplace(std::move(*started));
    ASSERT_TRUE(eventually([&] {
      auto loaded = HubConfig::load();
      // Until the hub has written a certificate this counts as not ready, and `config` stays
      // untouched.
      if (!loaded || loaded->cert_pem.empty()) return false;
      config = *loaded;
      return true;
    })) << "the hub wrote no client configuration";
    auto text = core::files::read_file(hub_config_path());
    ASSERT_TRUE(text);
    hub_config_text = *text;
    auto c = core::net::HttpClient::create(core::net::Trust::pinned(config.cert_pem));
    ASSERT_TRUE(c);
    api.emplace(std::move(*c));
    // The configuration can appear before the port answers, so a failed send only means another
    // try.
    ASSERT_TRUE(eventually([&] {
      auto r = api->send({.url = api_url("/health")});
      return r && r->ok();
    })) << "the hub's events API never answered";
    auto own = core::tls::generate_self_signed({"localhost"});
    ASSERT_TRUE(own);
    identity = {own->cert_pem, "fedcba9876543210fedcba9876543210"};
    context = make_context();
  }

  void TearDown() override {
    // Empty when the process never started.
    if (!hub_) return;
    (void)hub_->signal(SIGTERM);
    hub_->wait(std::chrono::seconds(10));
  }

  // The context points at this fixture's runtime and captures `this`, so it must not be used after
  // the fixture is gone.
  std::shared_ptr<const HubContext> make_context(HubTimings timings = quick()) {
    auto c = std::make_shared<HubContext>();
    c->events = events;
    c->runtime = &runtime;
    // Read at each call, so a test that changes `identity` also changes what existing contexts
    // report.
    c->identity = [this] { return identity; };
    c->timings = timings;
    return c;
  }
  static HubTimings quick() {
    return {.register_delay = std::chrono::milliseconds(20),
            .register_timeout = std::chrono::seconds(5),
            .post_timeout = std::chrono::seconds(5),
            .health_timeout = std::chrono::seconds(5)};
  }

  std::string api_url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(config.api_port) + std::string(path);
  }

  // The hub's newest events of one source, oldest first.
  core::json::Json recent(std::string_view source_app) const {
    core::net::HttpRequest req;
    req.url = api_url("/events/recent?limit=1000&source_app=" + std::string(source_app));
    req.bearer(config.token);
    auto r = api->send(req);
    // A failed request looks the same as no events, which suits polling but proves nothing about
    // absence.
    if (!r || !r->ok()) return core::json::Json::array();
    auto body = r->json();
    return body ? *body : core::json::Json::array();
  }
  core::json::Json recent_of_type(std::string_view source_app, std::string_view type) const {
    auto all = core::json::Json::array();
    for (auto& e : recent(source_app))
      if (e.value("hook_event_type", "") == type) all.push_back(e);
    return all;
  }

  // The hub's record of an agent: app, host, ports and certificate, if any.
  std::optional<std::vector<std::string>> registered(std::string_view app) const {
    // Read-only, since the running hub owns this file.
    auto db = core::sqlite::Database::open(env.data_home() / "pellmoor" / "gwk_events.db",
                                           core::sqlite::OpenMode::read_only);
    if (!db) return std::nullopt;
    auto row = db->first_row(
        [](const core::sqlite::Statement& s) -> core::Result<std::vector<std::string>> {
          std::vector<std::string> columns;
          // The four columns follow the order of the SELECT below.
          for (int i = 0; i < 4; ++i) {
            auto text = s.column_text(i);
            if (!text) return std::unexpected(text.error());
            columns.push_back(*text);
          }
          return columns;
        },
        "SELECT app, host, ports, cert_pem FROM registered_agents WHERE app = ?1", std::string(app));
    // The outer result fails when the query does; the inner one is empty when no row matches.
    if (!row || !*row) return std::nullopt;
    return **row;
  }

  // Replaces the hub's client configuration with a changed copy.
  void rewrite_config(const std::function<void(core::json::Json&)>& change) const {
    // Starts from the text saved in SetUp, so changes from earlier calls do not add up.
    auto doc = core::json::Json::parse(hub_config_text);
    change(doc);
    ASSERT_TRUE(core::files::write_secret_file(hub_config_path(), core::json::pretty(doc)));
  }

  // Declared first, so it outlives every other member, the hub process included.
  core::testing::IsolatedEnv env;
  HubConfig config;
  std::string hub_config_text;
  std::optional<core::net::HttpClient> api;
  VaultIdentity identity;
  std::shared_ptr<core::shell::RecordingEmitter> events = std::make_shared<core::shell::RecordingEmitter>();
  core::net::Runtime runtime{1};
  std::shared_ptr<const HubContext> context;

 private:
  std::optional<core::proc::Process> hub_;
};

}  // namespace lockmere::hub::testing
