#pragma once
// The strict reading of a blueprint's YAML into its steps, before any check
// between steps. Keys are matched exactly; unknown keys are ignored, a known
// one written twice in the same mapping is refused. A scalar where text is
// expected counts as its text (numbers and booleans too); an unquoted null
// counts as absent for the optional keys; counts take plain unsigned
// integers only; a list is a list or nothing written at all.
//
// Failures are the description that follows "YAML parse error: ".

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/blueprint/recipe.hpp"

namespace tessaly::blueprint {

struct RecipeFile {
  std::optional<std::string> name;
  std::vector<RecipeNode> nodes;  // names defaulted, kinds and failure modes normalised
};

std::expected<RecipeFile, std::string> read_recipe(std::string_view text);

}  // namespace tessaly::blueprint
