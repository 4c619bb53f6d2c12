// The pellmoor executable, run in a private network namespace with real clients.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Run {
  int status;
  std::string out;
};

Run run_script(const std::string& mode) {
  const std::string cmd = std::string("bash ") + PELLMOOR_NETNS_SCRIPT + " " + PELLMOOR_EXE + " " + mode + " 2>&1";
  Run r{-1, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

TEST(PellmoorExecutable, ServesEventsToTheLiveStream) {
  auto r = run_script("serve");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "{\"id\":1,\"ok\":true}\n"
            "{\"type\":\"event\",\"data\":{\"id\":1,\"source_app\":\"cli\",\"session_id\":\"s\","
            "\"hook_event_type\":\"Stop\",\"payload\":{\"a\":1,\"b\":2},\"timestamp\":7}}\n"
            "exit 0\n");
}

TEST(PellmoorExecutable, TakenApiPortLeavesTheOtherServers) {
  auto r = run_script("port-taken");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "otlp 404\n"
            "[pellmoor] Events API bind 0.0.0.0:4001: Address already in use\n"
            "exit 0\n");
}

}  // namespace
