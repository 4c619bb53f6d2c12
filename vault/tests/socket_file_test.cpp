/*
 * Checks the files behind the MCP and canvas sockets: their mode, the replacement of a leftover
 * file, the report of a failed bind, and the refusal of a peer with another user id. SocketHost
 * starts both servers in its constructor, and request_reply acts as the client.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/files.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"
#include "socket_host.hpp"

namespace lockmere {
namespace {

namespace fs = std::filesystem;
using testing::request_reply;

TEST(SocketFiles, OwnerOnlyWhateverTheMaskAndReplacingAStaleFile) {
  core::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "vault";
  ASSERT_TRUE(core::files::create_dirs(dir));
  ASSERT_TRUE(core::files::write_atomic(dir / "mcp.sock", "stale", 0644));
  // With the mask cleared nothing is taken off a new file's mode, so 0600 has to come from the
  // server itself. The mask belongs to the whole process and is put back as soon as the sockets
  // exist.
  const mode_t old = ::umask(0);
  {
    testing::SocketHost host(dir);
    ::umask(old);
    for (const auto& sock : {host.mcp_sock(), host.canvas_sock()}) {
      EXPECT_EQ(core::testing::file_mode(sock), 0600u) << sock;
      // The stale entry was a regular file, so being a socket now proves that it was replaced.
      EXPECT_TRUE(fs::is_socket(sock)) << sock;
    }
    EXPECT_EQ(request_reply(host.mcp_sock(), R"({"cmd":"vault_status"})"), R"({"ok":true,"data":{"locked":true}})");
  }
  ::umask(old);
}

TEST(SocketFiles, AFailedBindIsLoggedAndReturned) {
  core::testing::TempDir tmp;
  auto vault = std::make_shared<SharedVault>(VaultManager::open(tmp.path() / "vault").value());
  core::net::Runtime runtime(1);
  // The parent directory doesn't exist, so bind fails with ENOENT for any user, root included.
  const fs::path nowhere = tmp.path() / "missing" / "x.sock";
  ::testing::internal::CaptureStderr();
  auto m = mcp::start_mcp_socket_server(runtime, nowhere, vault);
  auto c = canvas_ipc::start_canvas_socket(runtime, nowhere, vault);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(m);
  EXPECT_FALSE(c);
  // The two servers word the failure differently, and only the canvas one names the path.
  EXPECT_EQ(err, "Failed to bind MCP socket: No such file or directory\n"
                 "canvas_ipc: failed to bind \"" + nowhere.string() + "\": No such file or directory\n");
}

// A peer of another user is refused even when the file would let it in.
TEST(SocketFiles, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  core::testing::TempDir tmp;
  testing::SocketHost host(tmp.path() / "vault");
  // Open the way through the file system so that only the peer check stands.
  fs::permissions(tmp.path(), fs::perms::all);
  fs::permissions(host.dir, fs::perms::all);
  // The group is changed first, because after setuid the process may no longer change it. The
  // server may answer and close before it has read the request, so a failed send is ignored and
  // the reply is still read.
  const std::string as_nobody = R"py(
import os, socket, sys
os.setgid(65534); os.setuid(65534)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
try:
    s.sendall(b'{"cmd":"vault_status"}')
except OSError:
    pass
data = b''
while True:
    try:
        chunk = s.recv(4096)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
print(data.decode())
)py";
  for (const auto& sock : {host.mcp_sock(), host.canvas_sock()}) {
    // Connecting to a Unix socket needs write permission on its file, which the 0600 mode denies
    // to this peer.
    fs::permissions(sock, fs::perms::all);
    auto r = core::testing::run_command({"/usr/bin/python3", "-c", as_nobody, sock.string()});
    EXPECT_EQ(r.exit_code, 0) << sock;
    EXPECT_EQ(r.out, R"({"ok":false,"error":"Permission denied: the peer runs as another user"})" "\n") << sock;
  }
  // The vault's own user still gets through.
  EXPECT_EQ(request_reply(host.mcp_sock(), R"({"cmd":"vault_status"})"), R"({"ok":true,"data":{"locked":true}})");
}

}  // namespace
}  // namespace lockmere
