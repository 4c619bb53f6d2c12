#pragma once
// What every launch path hands the new program: its environment as built
// from Options, and the NULL-terminated pointer arrays exec wants.

#include <string>
#include <vector>

#include "core/proc/options.hpp"

namespace core::proc {

std::vector<std::string> environment_of(const Options& options);
// Pointers into `texts`, which must outlive them.
std::vector<char*> pointers(std::vector<std::string>& texts);

}  // namespace core::proc
