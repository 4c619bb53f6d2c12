#pragma once
// Putting an application directory in place without ever leaving a broken
// one: the copy is made in a hidden sibling of the destination and swapped
// in whole, and the older copy is removed only after.

#include <filesystem>

#include "core/base/error.hpp"

namespace belmorix_installer {

// A copy of the tree at `source` (modes kept, symbolic links copied as
// links) at `destination`, replacing whatever was there. When the copy
// fails, `destination` is as it was and no part of the copy is left.
core::Status replace_with_copy(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace belmorix_installer
