#include "core/tls/server_context.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/base/files.hpp"
#include "core/testing/temp_env.hpp"
#include "core/tls/self_signed.hpp"
#include "core/testing/openssl.hpp"

namespace core::tls {
namespace {

using core::testing::openssl;

SelfSigned identity() {
  auto id = generate_self_signed({"localhost", "127.0.0.1"});
  EXPECT_TRUE(id) << id.error().chain();
  return id.value_or(SelfSigned{});
}

TEST(ServerContext, RefusesWhatCannotServe) {
  const SelfSigned mine = identity();
  const SelfSigned other = identity();
  struct Case {
    const char* name;
    std::string cert_pem;
    std::string key_pem;
    std::string error;
  } cases[] = {
      {"text without a key block", mine.cert_pem, "no key here\n", "no private key in PEM"},
      {"only a certificate where the key belongs", mine.cert_pem, mine.cert_pem, "no private key in PEM"},
      {"key block that is not base64", mine.cert_pem,
       "-----BEGIN PRIVATE KEY-----\n!!garbage!!\n-----END PRIVATE KEY-----\n", "read private key PEM"},
      {"key block that is not a key", mine.cert_pem,
       "-----BEGIN PRIVATE KEY-----\nAAAAAAAA\n-----END PRIVATE KEY-----\n", "read private key PEM"},
      {"key of another certificate", mine.cert_pem, other.key_pem, "build server TLS config"},
      {"certificate block that is not a certificate",
       "-----BEGIN CERTIFICATE-----\nAAAAAAAA\n-----END CERTIFICATE-----\n", mine.key_pem, "parse cert PEM"},
      {"no certificate at all", "", mine.key_pem, "build server TLS config"},
  };
  for (const auto& c : cases) {
    auto ctx = server_context(c.cert_pem, c.key_pem);
    ASSERT_FALSE(ctx) << c.name;
    EXPECT_EQ(ctx.error().message(), c.error) << c.name << ": " << ctx.error().chain();
  }
}

TEST(ServerContext, TakesTheFirstKeyInAnyPlainForm) {
  const SelfSigned id = identity();
  const SelfSigned other = identity();
  auto sec1 = openssl({"ec", "-outform", "PEM"}, id.key_pem);  // "EC PRIVATE KEY"
  ASSERT_EQ(sec1.exit_code, 0) << sec1.out;
  ASSERT_NE(sec1.out.find("-----BEGIN EC PRIVATE KEY-----"), std::string::npos) << sec1.out;
  const std::string sec1_pem = sec1.out.substr(sec1.out.find("-----BEGIN"));
  struct Case {
    const char* name;
    std::string key_pem;
  } cases[] = {
      {"PKCS #8", id.key_pem},
      {"SEC1", sec1_pem},
      {"after a certificate block", id.cert_pem + id.key_pem},
      {"before another key", id.key_pem + other.key_pem},
  };
  for (const auto& c : cases) {
    auto ctx = server_context(id.cert_pem, c.key_pem);
    EXPECT_TRUE(ctx) << c.name << ": " << ctx.error().chain();
  }
}

// Accepts one connection on 127.0.0.1, completes the handshake and sends "pong".
class OneConnectionServer {
 public:
  explicit OneConnectionServer(std::shared_ptr<SSL_CTX> ctx) : ctx_(std::move(ctx)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~OneConnectionServer() {
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void serve() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return;
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    SSL* ssl = SSL_new(ctx_.get());
    SSL_set_fd(ssl, conn);
    if (SSL_accept(ssl) == 1) {
      SSL_write(ssl, "pong\n", 5);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(conn);
  }
  std::shared_ptr<SSL_CTX> ctx_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

TEST(ServerContext, HandshakesWithAClientPinnedToTheCertificate) {
  const SelfSigned id = identity();
  const SelfSigned extra = identity();
  core::testing::TempDir dir;
  const auto pin = (dir.path() / "pin.pem").string();
  ASSERT_TRUE(files::write_atomic(pin, id.cert_pem, 0600));

  struct Case {
    const char* name;
    std::string chain;
    std::vector<std::string> client_args;
    std::vector<std::string> expected;
  } cases[] = {
      {"TLS 1.3", id.cert_pem, {"-tls1_3"}, {"New, TLSv1.3, Cipher is", "Verify return code: 0 (ok)"}},
      {"TLS 1.2", id.cert_pem, {"-tls1_2"}, {"New, TLSv1.2, Cipher is", "Verify return code: 0 (ok)"}},
      // The listeners tell HTTP/2 from HTTP/1.1 by the connection preface, so no protocol is agreed here.
      {"ALPN offered", id.cert_pem, {"-alpn", "h2,http/1.1"}, {"No ALPN negotiated"}},
      {"chain of two, leaf first", id.cert_pem + extra.cert_pem, {"-showcerts"},
       {" 0 s:CN = belmorix self-signed", " 1 s:CN = belmorix self-signed", "Verify return code: 0 (ok)"}},
  };
  for (const auto& c : cases) {
    auto ctx = server_context(c.chain, id.key_pem);
    ASSERT_TRUE(ctx) << c.name << ": " << ctx.error().chain();
    OneConnectionServer server(*ctx);
    std::vector<std::string> args = {"s_client", "-connect", "127.0.0.1:" + std::to_string(server.port()),
                                     "-CAfile", pin, "-verify_return_error", "-ign_eof"};
    args.insert(args.end(), c.client_args.begin(), c.client_args.end());
    auto client = openssl(args);
    EXPECT_EQ(client.exit_code, 0) << c.name << "\n" << client.out;
    EXPECT_NE(client.out.find("pong"), std::string::npos) << c.name << "\n" << client.out;
    for (const auto& line : c.expected)
      EXPECT_NE(client.out.find(line), std::string::npos) << c.name << ": " << line << "\n" << client.out;
  }
}

}  // namespace
}  // namespace core::tls
