#pragma once
// Owning handles for OpenSSL objects and the error text of a failed call.
// Internal to core/tls.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace core::tls::detail {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};

inline void free_bio(BIO* b) { BIO_free_all(b); }
inline void free_general_names(GENERAL_NAMES* n) { GENERAL_NAMES_free(n); }

using BioPtr = std::unique_ptr<BIO, Deleter<BIO, free_bio>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, free_general_names>>;

// A read-only memory BIO over `text`, which must outlive it.
BioPtr read_bio(std::string_view text);

// Everything written to a memory BIO so far.
std::string bio_text(BIO* bio);

// `context` with the most recent queued OpenSSL error as its cause; the
// thread's error queue is emptied so later calls start clean.
Error openssl_error(std::string context);

}  // namespace core::tls::detail
