#pragma once
// SQLite's process-wide settings. They only take before SQLite starts, and
// any call into it (a file-layer lookup too) starts it: so everything here
// that uses SQLite calls `start_library` first.

namespace core::sqlite {

void start_library();

}  // namespace core::sqlite
