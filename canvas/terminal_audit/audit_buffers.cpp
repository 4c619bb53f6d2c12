#include "canvas/terminal_audit/audit_buffers.hpp"

#include "canvas/terminal_audit/input_filter.hpp"
#include "canvas/terminal_audit/output_scanner.hpp"

namespace tessaly::terminal_audit {

void process_chunk_sync(const Chunk& chunk, AuditBuffers& buffers) {
  if (chunk.direction != kOutput) return record_input(chunk, buffers);
  std::string shown = shown_text(chunk.data);
  // The echo of typed keys ends their lines before what the output says.
  confirm_echo(chunk.session, shown, buffers);
  record_output(chunk.session, std::move(shown), buffers);
}

void settle_input(AuditBuffers& buffers) {
  for (auto& [session, line] : buffers.input) hide_unechoed(session, line, buffers.pending);
}

}  // namespace tessaly::terminal_audit
