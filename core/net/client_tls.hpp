#pragma once
// A Trust turned into OpenSSL objects once, when a client is built, and
// applied to the SSL_CTX of every connection that client opens (curl's and
// Asio's alike).

#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/net/client_trust.hpp"

struct ssl_ctx_st;
struct ssl_st;
struct x509_st;
struct x509_store_st;
struct x509_store_ctx_st;

namespace core::net::detail {

class TlsTrust {
 public:
  // Whether the caller guards the requests of an `any_certificate` trust
  // itself; the others get an error for that mode.
  enum class AnyCertificate { refuse, allow };

  // Fails on PEM text without a certificate, on an unreadable certificate,
  // on a pinned text holding more than one certificate, or on
  // `any_certificate` unless allowed.
  static Result<std::shared_ptr<const TlsTrust>> load(const Trust& trust,
                                                      AnyCertificate any = AnyCertificate::refuse);

  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;
  ~TlsTrust();

  // Replaces the context's trust store by this one and, when pinned,
  // requires the peer's own certificate to be the pinned one; with
  // `any_certificate`, turns verification off.
  void apply(ssl_ctx_st* ctx) const;

  // Sets the name (or address) the peer's certificate must match on one
  // connection; a no-op when pinned.
  Status expect_host(ssl_st* ssl, const std::string& host) const;

  bool checks_host_name() const { return verifies_ && pinned_ == nullptr; }
  bool verifies() const { return verifies_; }

 private:
  TlsTrust() = default;
  static int verify_pinned(x509_store_ctx_st* store_ctx, void* arg);

  x509_store_st* store_ = nullptr;
  x509_st* pinned_ = nullptr;
  bool verifies_ = true;
};

}  // namespace core::net::detail
