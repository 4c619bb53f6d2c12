#pragma once
// A user's search text as an FTS5 match expression in which every word is a
// plain term: each blank-separated word becomes a quoted string, so quotes,
// AND/OR/NOT/NEAR, "*", "^", parentheses and "column:" have no power and no
// text can make the query fail. A NUL separates words as a blank does.

#include <string>
#include <string_view>

namespace thinkrel::knowledge {

// Empty when the text holds no word.
std::string match_expression(std::string_view text);

}  // namespace thinkrel::knowledge
