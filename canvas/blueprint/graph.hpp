#pragma once
// The whole check of a blueprint's text: the strict YAML reading, then ids,
// dependencies and cycles, then the order the runner takes the steps in.
// A pure function of the text, safe on any thread.

#include <expected>
#include <string>
#include <string_view>

#include "canvas/blueprint/recipe.hpp"
#include "core/base/json.hpp"

namespace tessaly::blueprint {

// Fails with one of
//   YAML parse error: <the reader's description>
//   Duplicate node id: '<id>'
//   Node '<id>' depends_on unknown id '<dep>'
//   Cycle detected in depends_on graph
// Steps without dependencies keep their file order among themselves; every
// other step follows the moment its last dependency is taken.
std::expected<BlueprintGraph, std::string> parse_graph(std::string_view text);

// {nodes, topo_order, recipe_name}; each node {id, name, node_type, run, goal,
// cwd, timeout_secs, env, depends_on, on_failure}, absent values as null.
core::json::OrderedJson to_json(const BlueprintGraph& graph);

}  // namespace tessaly::blueprint
