#pragma once
// The five tools lockmere-mcp offers: their descriptions, input schemas, and
// the one vault request each call becomes.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"
#include "vault-mcp/vault_client.hpp"

namespace lockmere_mcp {

struct Tool {
  std::string name;
  std::string description;
  core::json::OrderedJson input_schema;
  // The result text, the vault given `limit` to answer; fails only when the
  // arguments do not fit the tool's parameters, with the reader's message.
  std::function<core::Result<std::string>(const core::json::Node& arguments, std::chrono::milliseconds limit)> call;
};

// Sorted by name; built once.
const std::vector<Tool>& tools();
const Tool* find_tool(std::string_view name);

// The data as pretty JSON, or "Error: " and the error text.
std::string result_text(const Outcome& outcome);

}  // namespace lockmere_mcp
