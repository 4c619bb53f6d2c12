#include "hub/server/requests.hpp"

namespace pellmoor::server {
namespace {

using core::json::Fields;
using core::json::Presence;
using core::json::RecordSpec;
using core::json::Type;

constexpr auto optional = Presence::optional;
constexpr auto defaulted = Presence::defaulted;

template <class Narrow>
std::optional<Narrow> opt_narrow(const Fields& f, std::string_view key) {
  // The reader has already checked the range of the field's type.
  if (auto v = f.opt_u64(key)) return static_cast<Narrow>(*v);
  return std::nullopt;
}

}  // namespace

std::string default_idle() { return "idle"; }

const RecordSpec& HitlResponse::spec() {
  static const RecordSpec spec{"HitlResponse",
                               {{"response", Type::text, optional},
                                {"permission", Type::boolean, optional},
                                {"choice", Type::text, optional}}};
  return spec;
}

HitlResponse HitlResponse::from_fields(const Fields& f) {
  return {.response = f.opt_text("response"), .permission = f.opt_bool("permission"), .choice = f.opt_text("choice")};
}

const RecordSpec& AgentRegistration::spec() {
  static const RecordSpec spec{"AgentRegistration",
                               {{"app", Type::text},
                                {"host", Type::text, defaulted, ""},
                                {"cert_pem", Type::text, defaulted, ""},
                                {"ports", Type::any, optional},
                                {"token", Type::text, optional},
                                {"note", Type::text, optional},
                                {"schema_version", Type::u8, optional}}};
  return spec;
}

AgentRegistration AgentRegistration::from_fields(const Fields& f) {
  return {
      .app = f.text("app"),
      .host = f.text("host"),
      .cert_pem = f.text("cert_pem"),
      .ports = f.has("ports") ? std::optional<Json>(f.value("ports")) : std::nullopt,
      .token = f.opt_text("token"),
      .note = f.opt_text("note"),
      .schema_version = opt_narrow<std::uint8_t>(f, "schema_version"),
  };
}

const RecordSpec& DrovelTaskCreate::spec() {
  static const RecordSpec spec{"DrovelTaskCreate",
                               {{"task_id", Type::text, optional},
                                {"title", Type::text},
                                {"role", Type::text},
                                {"spec_id", Type::text, optional},
                                {"vm_id", Type::text, optional},
                                {"payload", Type::any, defaulted}}};
  return spec;
}

DrovelTaskCreate DrovelTaskCreate::from_fields(const Fields& f) {
  return {
      .task_id = f.opt_text("task_id"),
      .title = f.text("title"),
      .role = f.text("role"),
      .spec_id = f.opt_text("spec_id"),
      .vm_id = f.opt_text("vm_id"),
      .payload = f.any("payload"),
  };
}

const RecordSpec& DrovelTaskPatch::spec() {
  static const RecordSpec spec{"DrovelTaskPatch",
                               {{"status", Type::text}, {"vm_id", Type::text, optional}, {"payload", Type::any, defaulted}}};
  return spec;
}

DrovelTaskPatch DrovelTaskPatch::from_fields(const Fields& f) {
  return {.status = f.text("status"), .vm_id = f.opt_text("vm_id"), .payload = f.any("payload")};
}

const RecordSpec& DrovelGoalSubmit::spec() {
  static const RecordSpec spec{"DrovelGoalSubmit",
                               {{"goal", Type::text}, {"spec_id", Type::text, optional}, {"payload", Type::any, defaulted}}};
  return spec;
}

DrovelGoalSubmit DrovelGoalSubmit::from_fields(const Fields& f) {
  return {.goal = f.text("goal"), .spec_id = f.opt_text("spec_id"), .payload = f.any("payload")};
}

const RecordSpec& WorkerHeartbeat::spec() {
  static const RecordSpec spec{"WorkerHeartbeat",
                               {{"vm_id", Type::text},
                                {"role", Type::text},
                                {"host", Type::text},
                                {"port", Type::u16, optional},
                                {"status", Type::text, defaulted, default_idle()},
                                {"task_id", Type::text, optional},
                                {"model", Type::text, optional}}};
  return spec;
}

WorkerHeartbeat WorkerHeartbeat::from_fields(const Fields& f) {
  return {
      .vm_id = f.text("vm_id"),
      .role = f.text("role"),
      .host = f.text("host"),
      .port = opt_narrow<std::uint16_t>(f, "port"),
      .status = f.text("status"),
      .task_id = f.opt_text("task_id"),
      .model = f.opt_text("model"),
  };
}

const RecordSpec& DrovelConfigureBody::spec() {
  static const RecordSpec spec{"DrovelConfigureBody", {{"url", Type::text}}};
  return spec;
}

DrovelConfigureBody DrovelConfigureBody::from_fields(const Fields& f) { return {.url = f.text("url")}; }

const RecordSpec& GiteaConfigureBody::spec() {
  static const RecordSpec spec{"GiteaConfigureBody", {{"url", Type::text}, {"token", Type::text}, {"org", Type::text}}};
  return spec;
}

GiteaConfigureBody GiteaConfigureBody::from_fields(const Fields& f) {
  return {.url = f.text("url"), .token = f.text("token"), .org = f.text("org")};
}

const RecordSpec& GiteaIssuesParams::spec() {
  static const RecordSpec spec{"GiteaIssuesParams", {{"owner", Type::text}, {"repo", Type::text}}};
  return spec;
}

GiteaIssuesParams GiteaIssuesParams::from_fields(const Fields& f) {
  return {.owner = f.text("owner"), .repo = f.text("repo")};
}

}  // namespace pellmoor::server
