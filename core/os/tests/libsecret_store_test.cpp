// The Secret Service store where no Secret Service answers: every call fails
// with a text that says so, whether there is no session bus at all or a bus
// on which nothing provides the service.

#include "core/os/secrets/linux/libsecret_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/testing/child_process.hpp"
#include "core/testing/temp_env.hpp"

namespace core::os {
namespace {

void expect_every_call_names_the_missing_service() {
  auto store = make_libsecret_store();
  const std::vector<std::pair<const char*, std::function<std::optional<Error>()>>> calls = {
      {"get", [&]() -> std::optional<Error> {
         auto r = store->get("svc", "acct");
         return r ? std::nullopt : std::optional(r.error());
       }},
      {"set", [&]() -> std::optional<Error> {
         auto r = store->set("svc", "acct", "pw");
         return r ? std::nullopt : std::optional(r.error());
       }},
      {"remove", [&]() -> std::optional<Error> {
         auto r = store->remove("svc", "acct");
         return r ? std::nullopt : std::optional(r.error());
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    auto failed = call();
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->chain().find("of acct at svc: no Secret Service is running on the session bus ("),
              std::string::npos)
        << failed->chain();
    EXPECT_EQ(failed->chain().find("pw"), std::string::npos);
  }
}

TEST(LibsecretStore, WithoutASessionBus) {
  core::testing::IsolatedEnv env;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (env.root() / "no-bus").string()).c_str(), 1);
  expect_every_call_names_the_missing_service();
}

TEST(LibsecretStore, OnABusWithoutTheService) {
  core::testing::IsolatedEnv env;
  // A private bus that can start no services, so nothing installed here answers.
  const auto config = env.root() / "bus.conf";
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << env.root().string()
                        << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
  core::testing::ChildProcess bus({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()});
  ASSERT_TRUE(bus.started());
  auto address = bus.line();
  ASSERT_TRUE(address);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  expect_every_call_names_the_missing_service();
}

}  // namespace
}  // namespace core::os
