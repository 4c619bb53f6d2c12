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
  auto r = core::testing::run_command({"bash", TESSALY_NETNS_SCRIPT, TESSALY_EXE, c.mode, PELLMOOR_EXE, PAGE_EVENTS},
                                      {}, core::testing::Stderr::merge);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, c.out);
}

// The dictation endpoint's start, before the hub link's lines.
#define ENDPOINT_LINES(data)                                                      \
  "[graphwick] Generated TLS cert + bearer token in " data "/tls\n"               \
  "[graphwick] Client config \xE2\x86\x92 " data "/tls/client_config.json\n" \
  "[tessaly] Dictate server on https://0.0.0.0:4000\n"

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
     // No hub has written its client configuration here.
     "{\"error\":\"Pellmoor not configured\"}\n"
     "{\"error\":\"keyring: reading the password of dict-1 at com.tindleworks.tessaly.chat-token: no Secret "
     "Service is running on the session bus (Cannot autolaunch D-Bus without X11 $DISPLAY)\"}\n"
     // A second launch hands over and ends; the first one goes on serving.
     "second launch exit 0, 0 lines\n"
     "\"{\\\"cards\\\":[{\\\"id\\\":\\\"n1\\\",\\\"text\\\":\\\"Grüße\\\"}]}\"\n"
     "exit 0\n" ENDPOINT_LINES("WORK/data/com.tindleworks.tessaly")
     "[tessaly] No client_config.json found \xE2\x80\x94 GWK cards will show disconnected\n"},
    {"KeepsTheBoardInTheWorkingDirectoryWithoutAHome", "no-home",
     "null\n{}\nexit 0\n" ENDPOINT_LINES(".")
     "[tessaly] No client_config.json found \xE2\x80\x94 GWK cards will show disconnected\n"},
    // The hub beside it wrote its client configurations (events API and
    // audit channel); the canvas registers its own endpoint, with no LAN
    // address in the namespace.
    {"LinksToTheHubAndReadsItBack", "hub",
     "hub: [{\"source_app\":\"Tessaly\",\"session_id\":\"canvas-session\",\"hook_event_type\":"
     "\"tessaly.app.start\",\"payload\":{\"version\":\"1.0.12\"}}]\n"
     "registered: Tessaly|127.0.0.1|{\"api\":4000}\n"
     "registered its own certificate\n"
     "bridge: [{\"source_app\":\"Tessaly\",\"session_id\":\"canvas-session\",\"hook_event_type\":"
     "\"tessaly.app.start\",\"payload\":{\"version\":\"1.0.12\"}}]\n"
     "exit 0\n" ENDPOINT_LINES("WORK/data/com.tindleworks.tessaly")
     "[tessaly] Pellmoor audit client ready (port 4002)\n"
     "[tessaly] Pellmoor client ready (127.0.0.1:4001)\n"
     "[tessaly] Pellmoor WebSocket relay started\n"
     "[hub_ws] connected to wss://127.0.0.1:4001/stream\n"},
    // The data folder holds the hub's token: the owner's alone whatever the
    // umask, and the folders made for it are no one else's to write to.
    {"MakesItsFoldersPrivateUnderUmask000", "umask",
     "WORK/home/.local 755\nWORK/home/.local/share 755\nWORK/home/.local/share/com.tindleworks.tessaly 700\n"
     "exit 0\n" ENDPOINT_LINES("WORK/home/.local/share/com.tindleworks.tessaly")
     "[tessaly] No client_config.json found \xE2\x80\x94 GWK cards will show disconnected\n"},
    {"TakesDictationOnItsEndpoint", "dictate",
     "client config: {\"host\":\"127.0.0.1\",\"port_events\":4000,\"port_otlp\":4318,"
     "\"note\":\"Use certificate pinning. Disable hostname validation for self-signed cert.\"}\n"
     "tls 700\ntls/server.crt 600\ntls/server.key 600\ntls/token 600\ntls/client_config.json 600\n"
     "{\"app\":\"Tessaly\",\"status\":\"ok\"}\n"
     "{\"ok\":true} 200\n"
     "{\"ok\":true} 200\n"
     "401\n"
     "murmelle:inject {\"enter\":true,\"text\":\"hello there\"}\n"
     "murmelle:inject {\"enter\":true,\"text\":\"hello there\"}\n"
     "exit 0\n" ENDPOINT_LINES("WORK/data/com.tindleworks.tessaly")
     "[tessaly] No client_config.json found \xE2\x80\x94 GWK cards will show disconnected\n"},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, TessalyExecutable, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
