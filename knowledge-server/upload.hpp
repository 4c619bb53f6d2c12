#pragma once
// An upload's multipart form (`file`, `project`, `scope`, `tags`) read into
// the document it makes: one file, named by a plain file name, holding
// UTF-8 text.

#include "core/base/error.hpp"
#include "core/net/http.hpp"
#include "knowledge-server/document.hpp"

namespace thinkrel::knowledge {

// The error text says what is wrong: the form, the file's name, its text
// or the scope.
core::Result<NewDocument> read_upload(const core::net::Request& req);

}  // namespace thinkrel::knowledge
