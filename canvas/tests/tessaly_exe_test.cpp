// The tessaly executable in a private network namespace with a fresh home,
// driven through its UI bridge with curl.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/testing/command.hpp"

namespace {

struct Scenario {
  const char* name;
  const char* mode;  // of tessaly_netns.sh
  const char* out;   // what the script prints
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.mode; }

class TessalyExecutable : public ::testing::TestWithParam<Scenario> {};

TEST_P(TessalyExecutable, Scenario) {
  const auto& c = GetParam();
  auto r = core::testing::run_command({"bash", TESSALY_NETNS_SCRIPT, TESSALY_EXE, c.mode}, {},
                                      core::testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, c.out);
}

const Scenario scenarios[] = {
    {"ServesThePageAndTheSavedBoard", "bridge",
     "ui main http://127.0.0.1:PORT/index.html#token=TOKEN\n"
     "data directory made\n"
     "page 200\n"
     "<title>Termvale</title>\n"
     "missing asset 200\n"
     "fallback is the page\n"
     "null\n"
     "null\n"
     "\"{\\\"cards\\\":[{\\\"id\\\":\\\"n1\\\",\\\"text\\\":\\\"Grüße\\\"}]}\"\n"
     "{\"cards\":[{\"id\":\"n1\",\"text\":\"Grüße\"}]}\n"
     "board file 600\n"
     // The hub link is not part of this program yet.
     "{\"error\":\"command hub_get_recent not found\"}\n"
     "{\"error\":\"keyring: reading the password of dict-1 at com.tindleworks.tessaly.chat-token: no Secret "
     "Service is running on the session bus (Cannot autolaunch D-Bus without X11 $DISPLAY)\"}\n"
     // A second launch hands over and ends; the first one goes on serving.
     "second launch exit 0, 0 lines\n"
     "\"{\\\"cards\\\":[{\\\"id\\\":\\\"n1\\\",\\\"text\\\":\\\"Grüße\\\"}]}\"\n"
     "exit 0\n"},
    {"KeepsTheBoardInTheWorkingDirectoryWithoutAHome", "no-home", "null\n{}\nexit 0\n"},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, TessalyExecutable, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
