#pragma once
// The texts a value can take on a terminal pane's screen once the canvas has
// cleaned what the pane printed. An agent's tool result shows a value as
// JSON writes it (a quote, a backslash or a line break escaped), and the
// cleaning keeps only printable ASCII, TABs and line feeds of either form.

#include <string>
#include <string_view>
#include <vector>

namespace lockmere::canvas_ipc {

// Each form but the value itself, once; none for most values.
std::vector<std::string> other_forms(std::string_view value);

}  // namespace lockmere::canvas_ipc
