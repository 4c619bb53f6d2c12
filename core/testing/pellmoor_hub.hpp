#pragma once
// The real pellmoor for tests of what reports to the hub: started headless
// in the test's own environment (an IsolatedEnv, a private network
// namespace: it listens on its fixed ports), awaited until it has written its
// client configuration and its events API answers, stopped with SIGTERM.
// PELLMOOR_EXE names the program.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/paths.hpp"
#include "core/net/client.hpp"
#include "core/proc/process.hpp"
#include "core/testing/eventually.hpp"

namespace core::testing {

class PellmoorHub {
 public:
  ~PellmoorHub() {
    if (!hub_) return;
    (void)hub_->signal(SIGTERM);
    hub_->wait(std::chrono::seconds(10));
  }

  // Call with ASSERT_NO_FATAL_FAILURE. Writes the hub's certificate to
  // `cert_file`, for the PELLMOOR_CERT_PATH of a client.
  void start(const std::filesystem::path& cert_file) {
    auto started = core::proc::Process::start(
        {.argv = {PELLMOOR_EXE, "--headless"}, .out = core::proc::Output::discard, .err = core::proc::Output::discard});
    ASSERT_TRUE(started) << started.error().chain();
    hub_.emplace(std::move(*started));
    const auto config = *core::paths::app_support_dir() / "pellmoor" / "tls" / "client_config.json";
    ASSERT_TRUE(eventually([&] {
      auto text = core::files::read_file(config);
      auto doc = text ? core::json::try_parse(*text) : std::nullopt;
      if (!doc || !doc->is_object() || doc->value("cert_pem", "").empty()) return false;
      cert_pem = (*doc)["cert_pem"];
      token = (*doc)["token"];
      return true;
    })) << "the hub wrote no client configuration";
    ASSERT_TRUE(core::files::write_atomic(cert_file, cert_pem, 0644));
    auto client = core::net::HttpClient::create(core::net::Trust::pinned(cert_pem));
    ASSERT_TRUE(client);
    api_.emplace(std::move(*client));
    ASSERT_TRUE(eventually([&] {
      auto r = api_->send({.url = "https://127.0.0.1:4001/health"});
      return r && r->ok();
    })) << "the hub's events API never answered";
  }

  // The hub's latest events of one source application.
  core::json::Json recent(std::string_view source_app) const {
    core::net::HttpRequest req{.url = "https://127.0.0.1:4001/events/recent?limit=100&source_app=" +
                                      std::string(source_app)};
    req.bearer(token);
    auto r = api_->send(req);
    auto body = r && r->ok() ? r->json() : core::fail("no answer");
    return body ? *body : core::json::Json::array();
  }

  std::string cert_pem;
  std::string token;

 private:
  std::optional<core::proc::Process> hub_;
  std::optional<core::net::HttpClient> api_;
};

}  // namespace core::testing
