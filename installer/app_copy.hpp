#pragma once
// Putting an application directory in place without ever leaving a broken
// one: the copy is made in a hidden sibling of the destination and swapped
// in whole, and the older copy is removed only after.

#include <filesystem>
#include <functional>

#include "core/base/error.hpp"

namespace belmorix_installer {

// A copy of the tree at `source` (modes kept, symbolic links copied as
// links) at `destination`, replacing whatever was there; `complete` may add
// to the copy before it takes the destination's place. When either fails,
// `destination` is as it was and no part of the copy is left.
core::Status replace_with_copy(const std::filesystem::path& source, const std::filesystem::path& destination,
                               const std::function<core::Status(const std::filesystem::path& copy)>& complete = {});

}  // namespace belmorix_installer
