#include "core/net/client_tls.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace core::net::detail {
namespace {

std::string openssl_error(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

Result<std::vector<X509Ptr>> read_certificates(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return fail(openssl_error("BIO_new_mem_buf failed"));
  std::vector<X509Ptr> certs;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
  // The loop ends on "no start line" at the end of the text; anything else
  // is a damaged certificate.
  unsigned long last = ERR_peek_last_error();
  bool at_end = ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
  if (last != 0 && !at_end) return fail("read certificate: " + openssl_error("unreadable PEM"));
  ERR_clear_error();
  if (certs.empty()) return fail("read certificate: no certificate in PEM text");
  return certs;
}

// The certificates of the system's root file, read again only when the
// file named (SSL_CERT_FILE or OpenSSL's default) or its size or time
// changes: reading the bundle takes tens of milliseconds, and clients built
// per request (the companion apps' commands) would otherwise pay that on
// every call. A store handed out is only read from, never verified against.
std::shared_ptr<X509_STORE> system_root_file() {
  const char* named = std::getenv(X509_get_default_cert_file_env());
  const std::string file = named ? named : X509_get_default_cert_file();
  struct stat st {};
  const std::string key = ::stat(file.c_str(), &st) == 0
                              ? file + '\0' + std::to_string(st.st_size) + '\0' + std::to_string(st.st_mtim.tv_sec) +
                                    '.' + std::to_string(st.st_mtim.tv_nsec)
                              : std::string();
  static std::mutex mutex;
  static std::string cached_key;
  static std::shared_ptr<X509_STORE> cached;
  std::lock_guard lock(mutex);
  if (cached && key == cached_key) return cached;
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), &X509_STORE_free);
  if (!store || key.empty() || X509_STORE_load_file(store.get(), file.c_str()) != 1) store.reset();
  ERR_clear_error();
  cached_key = key;
  cached = store;
  return store;
}

// OpenSSL's default file and directory, as X509_STORE_set_default_paths
// gives them: the file's certificates from the cache, the directory looked
// up by hash when a chain needs it, as before.
Status add_system_roots(X509_STORE* store) {
  if (auto roots = system_root_file()) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(roots.get());
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
      if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
        if (X509_STORE_add_cert(store, cert) != 1) return fail(openssl_error("add system root certificate"));
  }
  X509_LOOKUP* dir = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
  if (dir == nullptr || X509_LOOKUP_add_dir(dir, nullptr, X509_FILETYPE_DEFAULT) != 1)
    return fail(openssl_error("load system root certificates"));
  ERR_clear_error();
  return {};
}

}  // namespace

Result<std::shared_ptr<const TlsTrust>> TlsTrust::load(const Trust& trust, AnyCertificate any) {
  std::shared_ptr<TlsTrust> out(new TlsTrust());
  if (trust.mode == Trust::Mode::any_certificate) {
    if (any != AnyCertificate::allow)
      return fail("a trust that accepts any certificate is only for HTTP requests without credentials");
    out->verifies_ = false;
    return std::shared_ptr<const TlsTrust>(std::move(out));
  }
  out->store_ = X509_STORE_new();
  if (out->store_ == nullptr) return fail(openssl_error("X509_STORE_new failed"));

  std::vector<X509Ptr> certs;
  if (trust.mode != Trust::Mode::system_roots) {
    auto read = read_certificates(trust.cert_pem);
    if (!read) return std::unexpected(read.error());
    certs = std::move(*read);
  }
  if (trust.mode == Trust::Mode::pinned) {
    if (certs.size() != 1) return fail("read certificate: a pinned PEM text must hold exactly one certificate");
    out->pinned_ = certs.front().release();
    if (X509_STORE_add_cert(out->store_, out->pinned_) != 1) return fail(openssl_error("add pinned certificate"));
    return std::shared_ptr<const TlsTrust>(std::move(out));
  }
  if (trust.mode == Trust::Mode::sole_roots) {
    for (const auto& cert : certs)
      if (X509_STORE_add_cert(out->store_, cert.get()) != 1) return fail(openssl_error("add trusted certificate"));
    return std::shared_ptr<const TlsTrust>(std::move(out));
  }
  // System roots: OpenSSL's default file and directory, which honour
  // SSL_CERT_FILE and SSL_CERT_DIR like every other OpenSSL program (the
  // file as it was at the first client).
  if (auto added = add_system_roots(out->store_); !added) return std::unexpected(added.error());
  for (const auto& cert : certs)
    if (X509_STORE_add_cert(out->store_, cert.get()) != 1) return fail(openssl_error("add trusted certificate"));
  return std::shared_ptr<const TlsTrust>(std::move(out));
}

TlsTrust::~TlsTrust() {
  X509_free(pinned_);
  X509_STORE_free(store_);
}

int TlsTrust::verify_pinned(X509_STORE_CTX* store_ctx, void* arg) {
  const auto* self = static_cast<const TlsTrust*>(arg);
  X509* presented = X509_STORE_CTX_get0_cert(store_ctx);
  // A chain that merely leads up to the pinned certificate is not enough.
  if (presented == nullptr || X509_cmp(presented, self->pinned_) != 0) {
    X509_STORE_CTX_set_error(store_ctx, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  return X509_verify_cert(store_ctx);
}

void TlsTrust::apply(SSL_CTX* ctx) const {
  if (!verifies_) return SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set1_cert_store(ctx, store_);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (pinned_ != nullptr) SSL_CTX_set_cert_verify_callback(ctx, &TlsTrust::verify_pinned, const_cast<TlsTrust*>(this));
}

Status TlsTrust::expect_host(SSL* ssl, const std::string& host) const {
  if (!checks_host_name()) return {};
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  bool is_address = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  if (!is_address && X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
    return fail(openssl_error("set expected host name"));
  ERR_clear_error();
  return {};
}

}  // namespace core::net::detail
