#pragma once
// A stored event written as JSON straight from its row: the same bytes as
// writing the HookEvent read from that row, with the payload's stored text put
// in as it is (see append_stored_json), so a large payload never becomes a tree.

#include <string>

#include "hub/server/db.hpp"

namespace pellmoor::server {

// As an item of a record list: compact(to_json(event)), keys ascending.
void append_listed(std::string& out, const StoredEvent& stored);

// As a live-stream frame: compact(to_ordered_json(WsMessage{event})).
std::string stream_frame(const StoredEvent& stored);

}  // namespace pellmoor::server
