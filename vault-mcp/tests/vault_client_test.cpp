/*
 * Runs the vault client against Unix sockets served from threads of the test itself, and checks
 * where it looks for the socket, what it sends, and how a reply, a bad reply or none at all
 * becomes data or an error text. ScriptedVault serves one exchange from a list of chunks, while
 * SilentVault never completes one and so brings out the time limit. Several cases reuse one socket
 * path, so each vault must be destroyed before the next binds. Outcomes pass through `plain` where
 * they are compared as values.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "vault-mcp/tests/silent_vault.hpp"
#include "vault-mcp/tools.hpp"
#include "vault-mcp/vault_client.hpp"

namespace lockmere_mcp {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using testing::listening_socket;
using testing::Silence;
using testing::SilentVault;
using namespace std::chrono_literals;

// An outcome with its data as a plain value, to compare.
using Plain = std::expected<Json, std::string>;
// The error text is kept as it is, while the data is turned into a Json so that two outcomes can
// be compared with ==.
Plain plain(const Outcome& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return core::json::to_json(*outcome);
}

TEST(SocketPath, FollowsThePreferenceFileOrFallsBack) {
  core::testing::IsolatedEnv env;
  const std::string home = env.home().string();
  const fs::path prefs = env.home() / ".lockmere-prefs.json";
  struct Case {
    std::optional<std::string> file;
    std::string path;
  };
  // The preference is used literally: "~" is not expanded, a trailing slash gives "/v//mcp.sock",
  // and an empty string gives "/mcp.sock". A value that is not a string, a file that is not an
  // object and text that is not JSON fall back to the home directory, as a missing file does.
  const Case cases[] = {
      {std::nullopt, home + "/.lockmere/mcp.sock"},
      {R"({"vault_path": "/v/dir"})", "/v/dir/mcp.sock"},
      {R"({"vault_path": "~/v"})", "~/v/mcp.sock"},
      {R"({"vault_path": "/v/"})", "/v//mcp.sock"},
      {R"({"vault_path": ""})", "/mcp.sock"},
      {R"({"vault_path": 5})", home + "/.lockmere/mcp.sock"},
      {R"(["/v"])", home + "/.lockmere/mcp.sock"},
      {"not json", home + "/.lockmere/mcp.sock"},
  };
  for (const auto& c : cases) {
    // Removed each time so that a case without a file does not read the one left by the case
    // before.
    fs::remove(prefs);
    if (c.file) {
      ASSERT_TRUE(core::files::write_atomic(prefs, *c.file, 0644));
    }
    EXPECT_EQ(socket_path(), c.path) << c.file.value_or("no file");
  }
  ::unsetenv("HOME");  // IsolatedEnv puts it back
  EXPECT_EQ(socket_path(), "/tmp/.lockmere/mcp.sock");
}

// One connection served by a script: the reply written in chunks, then closed.
class ScriptedVault {
 public:
  // The socket is already listening when the constructor returns, so a client may connect at once,
  // even before the thread reaches accept.
  ScriptedVault(fs::path path, std::vector<std::string> chunks) : path_(std::move(path)) {
    fd_ = listening_socket(path_, 1);
    EXPECT_GE(fd_, 0);
    thread_ = std::thread([this, chunks = std::move(chunks)] {
      // Waits with no limit, so exactly one client is expected for each ScriptedVault; without one
      // the join in the destructor would never return.
      const int c = ::accept(fd_, nullptr, nullptr);
      char buf[4096];
      // The newline ends the request. Reading up to it before replying is what makes received()
      // complete once the client has its answer.
      while (received_.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        received_.append(buf, static_cast<std::size_t>(n));
      }
      for (const auto& p : chunks) {
        ::send(c, p.data(), p.size(), MSG_NOSIGNAL);
        // Gives the client time to read this chunk before the next, so that a reply really arrives
        // in pieces.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::close(c);
    });
  }
  ~ScriptedVault() {
    // The thread still uses fd_, so it must finish before the socket is closed.
    thread_.join();
    ::close(fd_);
    fs::remove(path_);
  }
  // What the client sent; complete once the exchange is over.
  const std::string& received() const { return received_; }

 private:
  fs::path path_;
  int fd_ = -1;
  std::string received_;
  std::thread thread_;
};

TEST(Exchange, RepliesBecomeDataOrAnErrorText) {
  core::testing::TempDir tmp;
  const fs::path sock = tmp.path() / "mcp.sock";
  const std::string long_text(10'000, 'x');
  struct Case {
    std::vector<std::string> reply;
    Plain outcome;
  };
  // Only the boolean true counts as success: the string "true" is a failure, whose text is the
  // error given or "Unknown error" when that is absent or not a string. Success without data gives
  // null. The split replies break inside keys and inside a string of 10,000 characters, so the
  // client must join the chunks before it parses.
  const Case cases[] = {
      {{R"({"ok":true,"data":{"locked":false}})"}, Json{{"locked", false}}},
      {{R"({"ok":tr)", R"(ue,"da)", R"(ta":[1]})"}, Json{1}},
      {{R"({"ok":true,"data":")" + long_text.substr(0, 5000), long_text.substr(5000) + "\"}"}, Json(long_text)},
      {{R"({"ok":true})"}, Json(nullptr)},
      {{R"({"ok":false,"error":"Vault is locked"})"}, std::unexpected("Vault is locked")},
      {{R"({"ok":"true","error":"E"})"}, std::unexpected("E")},
      {{R"({"ok":"true"})"}, std::unexpected("Unknown error")},
      {{R"({"ok":false,"error":7})"}, std::unexpected("Unknown error")},
      {{"[1]"}, std::unexpected("Unknown error")},
      // Of a repeated key the later counts, as in a JSON object.
      {{R"({"ok":false,"ok":true,"data":1,"data":2})"}, Json(2)},
      {{R"({"ok":true,"ok":false,"error":"A","error":"B"})"}, std::unexpected("B")},
      {{}, std::unexpected("EOF while parsing a value at line 1 column 0")},
      {{"nonsense"}, std::unexpected("expected ident at line 1 column 2")},
  };
  for (const auto& c : cases) {
    // Declared outside the block so that the vault is gone, and its path free for the next case,
    // before the result is checked.
    Plain got;
    {
      ScriptedVault vault(sock, c.reply);
      got = plain(send_raw_request(sock.string(), Json{{"cmd", "get_secret"}, {"name", "a b"}}));
    }
    EXPECT_EQ(got, c.outcome) << (c.reply.empty() ? "no reply" : c.reply.front());
  }
}

TEST(Exchange, SendsOneCompactLine) {
  core::testing::TempDir tmp;
  const fs::path sock = tmp.path() / "mcp.sock";
  std::string received;
  {
    ScriptedVault vault(sock, {R"({"ok":true})"});
    EXPECT_EQ(plain(send_raw_request(sock.string(), Json{{"name", "n"}, {"cmd", "c"}, {"fields", {{"k", "v"}}}})),
              Plain(Json(nullptr)));
    // The scripted vault has read the request before it replied.
    received = vault.received();
  }
  // The keys were given as name, cmd, fields and go out sorted, without spaces, with a single
  // newline that ends the request.
  EXPECT_EQ(received, R"({"cmd":"c","fields":{"k":"v"},"name":"n"})" "\n");
}

TEST(Exchange, AToolsRequestIsTheCompactObjectOfItsKeys) {
  core::testing::IsolatedEnv env;
  // call_vault is given no path, so the socket must be where the client looks when there is no
  // preference file.
  const fs::path sock = env.home() / ".lockmere" / "mcp.sock";
  fs::create_directories(sock.parent_path());
  struct Case {
    std::optional<std::string> name, field;
    std::string line;
  };
  // A value that is absent leaves its key out, while an empty string is sent as "field":"". In the
  // second row the quotes, backslash, newline and control byte are escaped, but the two UTF-8
  // bytes go through unchanged.
  const Case cases[] = {
      {std::nullopt, std::nullopt, R"({"cmd":"get_secret"})"},
      {"a \"b\"\\\n\x01\xC3\xA9", std::nullopt, R"({"cmd":"get_secret","name":"a \"b\"\\\n\u0001)" "\xC3\xA9" R"("})"},
      {"n", "", R"({"cmd":"get_secret","field":"","name":"n"})"},
      {std::nullopt, "f", R"({"cmd":"get_secret","field":"f"})"},
  };
  for (const auto& c : cases) {
    std::string received;
    {
      ScriptedVault vault(sock, {R"({"ok":true})"});
      EXPECT_EQ(plain(call_vault(5s, "get_secret", c.name, c.field)), Plain(Json(nullptr)));
      received = vault.received();
    }
    EXPECT_EQ(received, c.line + "\n");
  }
}

TEST(Exchange, NoVaultListeningIsTheNotRunningText) {
  core::testing::TempDir tmp;
  ASSERT_TRUE(core::files::write_atomic(tmp.path() / "file", "x", 0600));
  // No file, a file that is not a socket, a path too long for the fixed array in a Unix socket
  // address, and an empty path: all must end in the same text.
  const std::string paths[] = {(tmp.path() / "absent.sock").string(), (tmp.path() / "file").string(),
                               "/" + std::string(200, 'a') + "/mcp.sock", ""};
  for (const auto& p : paths)
    EXPECT_EQ(plain(send_raw_request(p, Json{{"cmd", "vault_status"}})), Plain(std::unexpected(std::string(kNotRunning))))
        << p;

  // A socket file nobody serves any more.
  const fs::path stale = tmp.path() / "stale.sock";
  // Closing a listening Unix socket leaves its file on disk, so here the path exists but
  // connecting is refused.
  const int fd = listening_socket(stale, 1);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(plain(send_raw_request(stale.string(), Json{{"cmd", "vault_status"}})),
            Plain(std::unexpected(std::string(kNotRunning))));
}

TEST(Exchange, AVaultThatDoesNotAnswerIsLeftAtTheTimeLimit) {
  core::testing::TempDir tmp;
  const fs::path sock = tmp.path() / "mcp.sock";
  const Json small{{"cmd", "vault_status"}};
  // More than the socket's buffers hold, so sending waits on a vault that reads nothing.
  const Json large{{"cmd", "add_secret"}, {"notes", std::string(8 << 20, 'n')}};
  struct Case {
    Silence how;
    Json request;
    const char* waiting_on;
  };
  // Each row blocks a different step of the exchange. The trickling vault sends a byte about every
  // 5 ms, so a limit restarted at each read would not run out; the 50 ms must cover the exchange
  // as a whole.
  const Case cases[] = {
      {Silence::holds, small, "the reply"},
      {Silence::holds, large, "the send"},
      {Silence::trickles, small, "the end of a reply that keeps coming"},
      {Silence::never_accepts, small, "the connect"},
  };
  for (const auto& c : cases) {
    // Made afresh in each round; its destructor removes the socket file, so the next case can bind
    // the same path.
    SilentVault vault(sock, c.how);
    ASSERT_TRUE(vault.listening());
    const auto start = std::chrono::steady_clock::now();
    // As the agent reads it.
    EXPECT_EQ(result_text(send_raw_request(sock.string(), c.request, 50ms)),
              "Error: Lockmere did not answer within 50 ms")
        << c.waiting_on;
    // Far below the production limit; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.waiting_on;
  }
}

}  // namespace
}  // namespace lockmere_mcp
