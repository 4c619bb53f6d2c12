#include "hub/server/event_text.hpp"

#include "hub/server/stored_json.hpp"

namespace pellmoor::server {
namespace {

// `written` is the record's text with its payload left null; the stored payload
// takes the place of that null. A quote inside a string is always escaped, so
// `"payload":null` can only be the member itself.
void append_with_payload(std::string& out, std::string_view written, std::string_view payload) {
  constexpr std::string_view kNullMember = R"("payload":null)";
  constexpr std::size_t kNull = std::string_view("null").size();
  const auto at = written.find(kNullMember);
  if (at == std::string_view::npos) {  // not written with a null payload: nothing to put in
    out += written;
    return;
  }
  const auto value = at + kNullMember.size() - kNull;
  out += written.substr(0, value);
  append_stored_json(out, payload);
  out += written.substr(value + kNull);
}

}  // namespace

void append_listed(std::string& out, const StoredEvent& stored) {
  append_with_payload(out, core::json::compact(to_json(stored.event)), stored.payload);
}

std::string stream_frame(const StoredEvent& stored) {
  std::string out;
  append_with_payload(out, core::json::compact(to_ordered_json(WsMessage{stored.event})), stored.payload);
  return out;
}

}  // namespace pellmoor::server
