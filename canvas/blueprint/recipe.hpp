#pragma once
// A blueprint as the card writes it and as the runner carries it out: named
// steps (shell commands or agentic goals) with the steps each one waits for.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::blueprint {

enum class NodeType { shell, agentic };
enum class OnFailure { stop, cont };

// One step, checked: its id is unique and every dependency names a step.
struct RecipeNode {
  std::string id;
  std::string name;  // the id when none was written
  NodeType node_type = NodeType::shell;
  std::optional<std::string> run;
  std::optional<std::string> goal;
  std::optional<std::string> cwd;  // as written; the runner expands a leading ~
  std::optional<std::uint64_t> timeout_secs;
  std::optional<std::map<std::string, std::string>> env;
  std::vector<std::string> depends_on;  // written order, repeats kept
  // Carried to the card, not acted on: a failure never ends a run.
  OnFailure on_failure = OnFailure::stop;

  bool operator==(const RecipeNode&) const = default;
};

struct BlueprintGraph {
  std::vector<RecipeNode> nodes;        // file order
  std::vector<std::string> topo_order;  // each id once, after all it depends on
  std::optional<std::string> recipe_name;
};

}  // namespace tessaly::blueprint
