#include "canvas/terminal_audit/audit_buffers.hpp"

#include "canvas/terminal_audit/input_filter.hpp"
#include "canvas/terminal_audit/output_scanner.hpp"

namespace tessaly::terminal_audit {

void process_chunk_sync(const Chunk& chunk, AuditBuffers& buffers) {
  if (chunk.direction == kOutput)
    record_output(chunk, buffers);
  else
    record_input(chunk, buffers);
}

}  // namespace tessaly::terminal_audit
