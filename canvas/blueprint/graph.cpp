/*
 * Turns a blueprint's text into a checked graph and the graph into JSON for the card. The reader
 * supplies the steps, parse_graph checks their ids and dependencies, and execution_order then
 * sorts them. The sort reports no error itself: a cycle shows as an order shorter than the list of
 * steps.
 */
#include "canvas/blueprint/graph.hpp"

#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "canvas/blueprint/recipe_reader.hpp"

namespace tessaly::blueprint {
namespace {

using core::json::OrderedJson;

template <class T>
OrderedJson or_null(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson();
}

// Kahn's algorithm: a step enters the queue when its last dependency is
// taken, and one listed twice is released twice.
std::vector<std::string> execution_order(const std::vector<RecipeNode>& nodes) {
  // The views point into the ids of `nodes`, which must stay unchanged while the maps are in use.
  std::unordered_map<std::string_view, std::size_t> in_degree;
  std::unordered_map<std::string_view, std::vector<std::string_view>> dependents;
  for (const auto& node : nodes) {
    // A repeat counts here and in dependents alike: with depends_on [a, a] a step starts at 2, and
    // taking a lowers it twice, to 0.
    in_degree[node.id] += node.depends_on.size();
    for (const auto& dep : node.depends_on) dependents[dep].push_back(node.id);
  }
  std::deque<std::string_view> ready;
  // Seeding in file order makes the result repeatable: for c (needs a), a, b the queue starts as
  // a, b, and taking a appends c, giving a, b, c.
  for (const auto& node : nodes)
    if (in_degree[node.id] == 0) ready.push_back(node.id);
  std::vector<std::string> order;
  while (!ready.empty()) {
    const std::string_view id = ready.front();
    ready.pop_front();
    order.emplace_back(id);
    for (std::string_view dependent : dependents[id])
      if (--in_degree[dependent] == 0) ready.push_back(dependent);
  }
  return order;
}

}  // namespace

std::expected<BlueprintGraph, std::string> parse_graph(std::string_view text) {
  auto file = read_recipe(text);
  if (!file) return std::unexpected("YAML parse error: " + file.error());

  std::unordered_set<std::string_view> ids;
  for (const auto& node : file->nodes)
    if (!ids.insert(node.id).second) return std::unexpected("Duplicate node id: '" + node.id + "'");
  // A second pass, once all ids are known, so a step may depend on one written further down.
  for (const auto& node : file->nodes)
    for (const auto& dep : node.depends_on)
      if (!ids.contains(dep)) return std::unexpected("Node '" + node.id + "' depends_on unknown id '" + dep + "'");

  auto order = execution_order(file->nodes);
  // Steps on a cycle, or waiting behind one, never reach zero: if a and b need each other and c is
  // free, the order holds 1 of 3.
  if (order.size() < file->nodes.size()) return std::unexpected(std::string("Cycle detected in depends_on graph"));
  return BlueprintGraph{std::move(file->nodes), std::move(order), std::move(file->name)};
}

OrderedJson to_json(const BlueprintGraph& graph) {
  OrderedJson nodes = OrderedJson::array();
  for (const auto& n : graph.nodes) {
    OrderedJson env;  // null when absent
    if (n.env) {
      env = OrderedJson::object();
      for (const auto& [name, value] : *n.env) env[name] = value;
    }
    nodes.push_back(OrderedJson{{"id", n.id},
                                {"name", n.name},
                                {"node_type", n.node_type == NodeType::agentic ? "agentic" : "shell"},
                                {"run", or_null(n.run)},
                                {"goal", or_null(n.goal)},
                                {"cwd", or_null(n.cwd)},
                                {"timeout_secs", or_null(n.timeout_secs)},
                                {"env", env},
                                {"depends_on", n.depends_on},
                                {"on_failure", n.on_failure == OnFailure::cont ? "continue" : "stop"}});
  }
  return OrderedJson{{"nodes", nodes}, {"topo_order", graph.topo_order}, {"recipe_name", or_null(graph.recipe_name)}};
}

}  // namespace tessaly::blueprint
