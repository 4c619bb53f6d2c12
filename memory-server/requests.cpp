/*
 * Builds the field table of each query and body the routes read. Each table is a function-local
 * static, which C++ builds once, on the first call, even when several workers make that call
 * together. Optional query fields carry no default here; the routes choose what an absent value
 * means.
 */
#include "memory-server/requests.hpp"

namespace neurovel {

using core::json::field;
using core::json::RecordSchema;

const RecordSchema<MemoriesQuery>& MemoriesQuery::schema() {
  using T = MemoriesQuery;
  static const RecordSchema<T> s{"MemoriesQuery",
                                 {field("project", &T::project), field("memory_type", &T::memory_type),
                                  field("search", &T::search), field("include_superseded", &T::include_superseded),
                                  field("limit", &T::limit), field("offset", &T::offset)}};
  return s;
}

const RecordSchema<SpecsQuery>& SpecsQuery::schema() {
  using T = SpecsQuery;
  static const RecordSchema<T> s{"SpecsQuery", {field("project", &T::project), field("status", &T::status)}};
  return s;
}

const RecordSchema<FactsQuery>& FactsQuery::schema() {
  using T = FactsQuery;
  static const RecordSchema<T> s{"FactsQuery", {field("project", &T::project), field("format", &T::format)}};
  return s;
}

const RecordSchema<SpecBody>& SpecBody::schema() {
  using T = SpecBody;
  // title alone has no default; the other three are empty when left out.
  static const RecordSchema<T> s{"SpecBody",
                                 {field("title", &T::title), field("description", &T::description).or_default(""),
                                  field("project", &T::project).or_default(""),
                                  field("spec_type", &T::spec_type).or_default("")}};
  return s;
}

const RecordSchema<StatusBody>& StatusBody::schema() {
  using T = StatusBody;
  static const RecordSchema<T> s{"StatusBody", {field("status", &T::status)}};
  return s;
}

const RecordSchema<TaskBody>& TaskBody::schema() {
  using T = TaskBody;
  // The default of 3 repeats the one in the struct, so the two change together. blocks goes
  // through a reader of its own, for a list of texts.
  static const RecordSchema<T> s{
      "TaskBody",
      {field("title", &T::title), field("description", &T::description).or_default(""),
       field("priority", &T::priority).or_default(3),
       field("blocks", &T::blocks, [](const core::json::Node& n) { return core::json::read_texts(n); })}};
  return s;
}

const RecordSchema<CompleteBody>& CompleteBody::schema() {
  using T = CompleteBody;
  // With notes defaulted, {} is a complete body.
  static const RecordSchema<T> s{"CompleteBody", {field("notes", &T::notes).or_default("")}};
  return s;
}

}  // namespace neurovel
