#pragma once
// A command called as the page calls it: POST /ipc/<command> with the
// window's bearer token, through curl, so the test reads the bytes the
// page would read.

#include <string>
#include <string_view>

namespace core::testing {

struct IpcReply {
  int status = 0;  // 0 when curl got no answer
  std::string body;
};

// `base_url` is "http://127.0.0.1:<port>"; `command` may be a shell
// command ("plugin:app|version"), percent-encoded here.
IpcReply post_ipc(std::string_view base_url, std::string_view token, std::string_view command,
                  std::string_view body = "{}");

}  // namespace core::testing
