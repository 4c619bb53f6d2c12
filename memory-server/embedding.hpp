#pragma once
// The embedding model's state. The model cannot be fetched on this
// platform, so it is never downloaded and search is full-text: a download
// request is refused, and the refusal kept as the last error for the
// status page.

#include <mutex>
#include <optional>
#include <string>

#include "core/base/json.hpp"

namespace neurovel {

class EmbeddingState {
 public:
  // `model_host`: HF_ENDPOINT; empty for the public model hub.
  explicit EmbeddingState(std::string model_host);

  // downloaded, downloading, model, download_url, last_error.
  core::json::Json status() const;
  // The refusal's text, from now on the last error.
  std::string refuse_download();

 private:
  std::string download_url_;
  mutable std::mutex mutex_;
  std::optional<std::string> last_error_;
};

}  // namespace neurovel
