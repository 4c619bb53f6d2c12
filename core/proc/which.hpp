#pragma once
// Where a program would be found, as a shell's PATH search finds it.

#include <optional>
#include <string>
#include <string_view>

namespace core::proc {

// The first executable file named `program` in the ':'-separated `path`
// (an empty entry meaning the current directory). A name with a '/' is
// returned as it is when it is executable.
std::optional<std::string> which(std::string_view program, std::string_view path);
// The same with this process's PATH.
std::optional<std::string> which(std::string_view program);

}  // namespace core::proc
