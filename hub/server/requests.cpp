/*
 * Builds the tables through which request bodies and the issue list's query are read into structs.
 * Each schema() holds its table in a function-local static: the first call builds it, C++
 * guarantees a single initialisation even when threads race, and later calls return a reference to
 * the same object. A table pairs key names with member pointers, so renaming a member leaves the
 * key that clients send unchanged.
 */
#include "hub/server/requests.hpp"

namespace pellmoor::server {

using core::json::field;
using core::json::RecordSchema;

std::string default_idle() { return "idle"; }

const RecordSchema<HitlResponse>& HitlResponse::schema() {
  using T = HitlResponse;
  // All three members are optional, so an unset permission stays distinct from an explicit false,
  // and a record can exist with none of them set.
  static const RecordSchema<T> s{
      "HitlResponse", {field("response", &T::response), field("permission", &T::permission), field("choice", &T::choice)}};
  return s;
}

const RecordSchema<AgentRegistration>& AgentRegistration::schema() {
  using T = AgentRegistration;
  // host and cert_pem are plain strings that fall back to empty text, while token and note are
  // optionals, which can tell a missing value from an empty one.
  static const RecordSchema<T> s{"AgentRegistration",
                                 {field("app", &T::app),
                                  field("host", &T::host).or_default(""),
                                  field("cert_pem", &T::cert_pem).or_default(""),
                                  field("ports", &T::ports),
                                  field("token", &T::token),
                                  field("note", &T::note),
                                  field("schema_version", &T::schema_version)}};
  return s;
}

const RecordSchema<DrovelTaskCreate>& DrovelTaskCreate::schema() {
  using T = DrovelTaskCreate;
  // payload is a bare Json rather than an optional, so the nullptr default makes it JSON null when
  // the key is absent.
  static const RecordSchema<T> s{"DrovelTaskCreate",
                                 {field("task_id", &T::task_id),
                                  field("title", &T::title),
                                  field("role", &T::role),
                                  field("spec_id", &T::spec_id),
                                  field("vm_id", &T::vm_id),
                                  field("payload", &T::payload).or_default(nullptr)}};
  return s;
}

const RecordSchema<DrovelTaskPatch>& DrovelTaskPatch::schema() {
  using T = DrovelTaskPatch;
  static const RecordSchema<T> s{
      "DrovelTaskPatch",
      {field("status", &T::status), field("vm_id", &T::vm_id), field("payload", &T::payload).or_default(nullptr)}};
  return s;
}

const RecordSchema<DrovelGoalSubmit>& DrovelGoalSubmit::schema() {
  using T = DrovelGoalSubmit;
  static const RecordSchema<T> s{
      "DrovelGoalSubmit",
      {field("goal", &T::goal), field("spec_id", &T::spec_id), field("payload", &T::payload).or_default(nullptr)}};
  return s;
}

const RecordSchema<WorkerHeartbeat>& WorkerHeartbeat::schema() {
  using T = WorkerHeartbeat;
  // default_idle() runs once, while the table is built, so the default status is fixed from then
  // on.
  static const RecordSchema<T> s{"WorkerHeartbeat",
                                 {field("vm_id", &T::vm_id),
                                  field("role", &T::role),
                                  field("host", &T::host),
                                  field("port", &T::port),
                                  field("status", &T::status).or_default(default_idle()),
                                  field("task_id", &T::task_id),
                                  field("model", &T::model)}};
  return s;
}

const RecordSchema<DrovelConfigureBody>& DrovelConfigureBody::schema() {
  static const RecordSchema<DrovelConfigureBody> s{"DrovelConfigureBody", {field("url", &DrovelConfigureBody::url)}};
  return s;
}

const RecordSchema<GiteaConfigureBody>& GiteaConfigureBody::schema() {
  using T = GiteaConfigureBody;
  static const RecordSchema<T> s{"GiteaConfigureBody",
                                 {field("url", &T::url), field("token", &T::token), field("org", &T::org)}};
  return s;
}

const RecordSchema<GiteaIssuesParams>& GiteaIssuesParams::schema() {
  using T = GiteaIssuesParams;
  static const RecordSchema<T> s{"GiteaIssuesParams", {field("owner", &T::owner), field("repo", &T::repo)}};
  return s;
}

}  // namespace pellmoor::server
