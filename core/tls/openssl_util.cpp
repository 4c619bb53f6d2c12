/*
 * Moves text in and out of OpenSSL's memory BIOs and turns its error queue into an Error.
 */
#include "core/tls/openssl_util.hpp"

#include <openssl/err.h>

#include <array>

namespace core::tls::detail {

BioPtr read_bio(std::string_view text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The data still belongs to the BIO, hence the copy.
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

Error openssl_error(std::string context) {
  // Peeked before the queue is cleared; 0 means nothing was queued, and the context then stands
  // alone.
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return Error(std::move(context));
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return Error(std::move(context), Error(text.data()));
}

}  // namespace core::tls::detail
