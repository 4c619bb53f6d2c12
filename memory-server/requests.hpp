#pragma once
// The queries and bodies the routes read, each through its table: types,
// presence and defaults. A body that does not fit is answered 422, a query
// that does not fit 400, with the reader's text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json_reader.hpp"

namespace neurovel {

struct MemoriesQuery {
  std::optional<std::string> project;
  std::optional<std::string> memory_type;
  std::optional<std::string> search;
  std::optional<bool> include_superseded;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
  static const core::json::RecordSchema<MemoriesQuery>& schema();
};

struct SpecsQuery {
  std::optional<std::string> project;
  std::optional<std::string> status;
  static const core::json::RecordSchema<SpecsQuery>& schema();
};

struct FactsQuery {
  std::optional<std::string> project;
  std::optional<std::string> format;
  static const core::json::RecordSchema<FactsQuery>& schema();
};

struct SpecBody {
  std::string title;
  std::string description;
  std::string project;
  std::string spec_type;
  static const core::json::RecordSchema<SpecBody>& schema();
};

struct StatusBody {
  std::string status;
  static const core::json::RecordSchema<StatusBody>& schema();
};

struct TaskBody {
  std::string title;
  std::string description;
  std::int32_t priority = 3;
  std::optional<std::vector<std::string>> blocks;
  static const core::json::RecordSchema<TaskBody>& schema();
};

struct CompleteBody {
  std::string notes;
  static const core::json::RecordSchema<CompleteBody>& schema();
};

}  // namespace neurovel
