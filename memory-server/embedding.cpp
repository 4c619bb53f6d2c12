/*
 * Reports an embedding model that is never downloaded: refuse_download records its refusal, which
 * status then shows as last_error. The mutex guards that text; the URL is fixed at construction.
 */
#include "memory-server/embedding.hpp"

namespace neurovel {

namespace {
constexpr const char* kModel = "BAAI/bge-small-en-v1.5";
}

EmbeddingState::EmbeddingState(std::string model_host) {
  // Trailing slashes are cut below so that "hub//" joins the model name with a single one.
  if (model_host.empty()) model_host = "https://huggingface.co";
  while (model_host.ends_with('/')) model_host.pop_back();
  download_url_ = model_host + "/" + kModel;
}

core::json::Json EmbeddingState::status() const {
  std::lock_guard lock(mutex_);
  return {{"downloaded", false},
          {"downloading", false},
          {"model", kModel},
          {"download_url", download_url_},
          {"last_error", last_error_ ? core::json::Json(*last_error_) : core::json::Json(nullptr)}};
}

std::string EmbeddingState::refuse_download() {
  std::string why = "the embedding model cannot be downloaded on this system; search is full-text";
  std::lock_guard lock(mutex_);
  last_error_ = why;
  return why;
}

}  // namespace neurovel
