#pragma once
// File patterns over paths relative to a repository's root, "/"-separated:
// "*" is any text within one name, "?" one character of a name, "**" as a
// whole name any number of names, none included ("**/*.md" matches
// "README.md" and "docs/a/b.md"). Everything else stands for itself.

#include <string_view>

namespace thinkrel::knowledge {

bool glob_match(std::string_view pattern, std::string_view path);

}  // namespace thinkrel::knowledge
