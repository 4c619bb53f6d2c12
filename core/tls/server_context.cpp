#include "core/tls/server_context.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <vector>

#include "core/tls/openssl_util.hpp"

namespace core::tls {
namespace {

using namespace detail;

// One PEM block: its type label and the DER bytes it carries.
struct PemBlock {
  std::string name;
  std::string der;
};

// Every block of `pem` in order; text around and between blocks is skipped. A
// block that cannot be decoded fails with `context`.
Result<std::vector<PemBlock>> pem_blocks(std::string_view pem, const std::string& context) {
  ERR_clear_error();
  auto bio = read_bio(pem);
  if (!bio) return std::unexpected(openssl_error(context));
  std::vector<PemBlock> blocks;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    int ok = PEM_read_bio(bio.get(), &name, &header, &data, &len);
    if (ok == 1) blocks.push_back({name, std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len))});
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (ok == 1) continue;
    // Running out of blocks is how the text ends, not a failure.
    unsigned long code = ERR_peek_last_error();
    if (ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE) break;
    return std::unexpected(openssl_error(context));
  }
  ERR_clear_error();
  return blocks;
}

Result<std::vector<X509Ptr>> read_chain(std::string_view pem) {
  auto blocks = pem_blocks(pem, "parse cert PEM");
  if (!blocks) return std::unexpected(blocks.error());
  std::vector<X509Ptr> chain;
  for (const auto& block : *blocks) {
    if (block.name != PEM_STRING_X509) continue;
    auto der = reinterpret_cast<const unsigned char*>(block.der.data());
    X509Ptr cert(d2i_X509(nullptr, &der, static_cast<long>(block.der.size())));
    if (!cert) return std::unexpected(openssl_error("parse cert PEM"));
    chain.push_back(std::move(cert));
  }
  return chain;
}

// The first key in PKCS #8, PKCS #1 (RSA) or SEC1 (EC) form; other blocks,
// encrypted keys among them, are passed over.
Result<PkeyPtr> read_key(std::string_view pem) {
  auto blocks = pem_blocks(pem, "read private key PEM");
  if (!blocks) return std::unexpected(blocks.error());
  for (const auto& block : *blocks) {
    if (block.name != PEM_STRING_PKCS8INF && block.name != PEM_STRING_RSA && block.name != PEM_STRING_ECPRIVATEKEY)
      continue;
    auto der = reinterpret_cast<const unsigned char*>(block.der.data());
    PkeyPtr key(d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(block.der.size())));
    if (!key) return std::unexpected(openssl_error("read private key PEM"));
    return key;
  }
  return core::fail("no private key in PEM");
}

constexpr const char* kBuildFailed = "build server TLS config";

Result<std::shared_ptr<SSL_CTX>> build(const std::vector<X509Ptr>& chain, EVP_PKEY* key) {
  if (chain.empty()) return core::fail(kBuildFailed, Error("no certificate in PEM"));
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION) != 1)
    return std::unexpected(openssl_error(kBuildFailed));
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  if (SSL_CTX_use_certificate(ctx.get(), chain.front().get()) != 1)
    return std::unexpected(openssl_error(kBuildFailed));
  for (size_t i = 1; i < chain.size(); ++i)
    if (SSL_CTX_add1_chain_cert(ctx.get(), chain[i].get()) != 1)
      return std::unexpected(openssl_error(kBuildFailed));
  // use_PrivateKey refuses a key that does not belong to the certificate.
  if (SSL_CTX_use_PrivateKey(ctx.get(), key) != 1 || SSL_CTX_check_private_key(ctx.get()) != 1)
    return std::unexpected(openssl_error(kBuildFailed));
  return ctx;
}

}  // namespace

Result<std::shared_ptr<SSL_CTX>> server_context(std::string_view cert_chain_pem, std::string_view key_pem) {
  auto chain = read_chain(cert_chain_pem);
  if (!chain) return std::unexpected(chain.error());
  auto key = read_key(key_pem);
  if (!key) return std::unexpected(key.error());
  return build(*chain, key->get());
}

}  // namespace core::tls
