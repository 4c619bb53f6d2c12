#pragma once
// The request bodies and the query record that the hub's routes read before
// their handlers run. Each is read through its table (`schema()`), which binds
// every key to its member and fixes key order, presence and the defaults.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/json.hpp"
#include "core/base/json_reader.hpp"

namespace pellmoor::server {

using core::json::Json;

// The status a heartbeat reports when it names none.
std::string default_idle();

// A human's answer to an event that asked for one.
struct HitlResponse {
  std::optional<std::string> response;
  std::optional<bool> permission;
  std::optional<std::string> choice;

  static const core::json::RecordSchema<HitlResponse>& schema();
};

// An application announcing itself; `host` and `cert_pem` default to empty texts.
struct AgentRegistration {
  std::string app;
  std::string host;
  std::string cert_pem;
  std::optional<Json> ports;
  std::optional<std::string> token;
  std::optional<std::string> note;
  std::optional<std::uint8_t> schema_version;

  static const core::json::RecordSchema<AgentRegistration>& schema();
};

// A new task for the board; `payload` is null when the body has none.
struct DrovelTaskCreate {
  std::optional<std::string> task_id;
  std::string title;
  std::string role;
  std::optional<std::string> spec_id;
  std::optional<std::string> vm_id;
  Json payload;

  static const core::json::RecordSchema<DrovelTaskCreate>& schema();
};

struct DrovelTaskPatch {
  std::string status;
  std::optional<std::string> vm_id;
  Json payload;

  static const core::json::RecordSchema<DrovelTaskPatch>& schema();
};

struct DrovelGoalSubmit {
  std::string goal;
  std::optional<std::string> spec_id;
  Json payload;

  static const core::json::RecordSchema<DrovelGoalSubmit>& schema();
};

struct WorkerHeartbeat {
  std::string vm_id;
  std::string role;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string status;
  std::optional<std::string> task_id;
  std::optional<std::string> model;

  static const core::json::RecordSchema<WorkerHeartbeat>& schema();
};

// The VM manager's base URL.
struct DrovelConfigureBody {
  std::string url;

  static const core::json::RecordSchema<DrovelConfigureBody>& schema();
};

struct GiteaConfigureBody {
  std::string url;
  std::string token;
  std::string org;

  static const core::json::RecordSchema<GiteaConfigureBody>& schema();
};

// The query of the issue list: which repository.
struct GiteaIssuesParams {
  std::string owner;
  std::string repo;

  static const core::json::RecordSchema<GiteaIssuesParams>& schema();
};

}  // namespace pellmoor::server
