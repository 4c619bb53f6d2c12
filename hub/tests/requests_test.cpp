/*
 * Feeds JSON texts and form pairs to the record readers and compares the outcome, a record or an
 * error message, as one line of text. read_body takes a text through the strict parser and then
 * read_as, and hands a good record to the show overload for its type, which lists the fields
 * through a Show chain. Table rows pair an input with the exact line expected, so the wording of
 * messages, their columns and the defaults are all pinned down. Changing a record's fields or a
 * reader's message means changing the rows here too.
 */
#include "hub/server/requests.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pellmoor::server {
namespace {

using core::json::compact;

// A record shown as `key=value` pairs in field order; "~" marks an absent
// field, so an absent value and a present null stay apart.
class Show {
 public:
  template <class V>
  Show& operator()(std::string_view key, const V& value) {
    // Values are printed as compact JSON, so an empty text shows as "" and cannot be mistaken for
    // an absent field or for null.
    text_ += (text_.empty() ? "" : " ") + std::string(key) + "=" + compact(Json(value));
    return *this;
  }
  // Being the more specialised template, this overload is the one chosen for optional fields; the
  // plain one would otherwise have to turn the optional itself into JSON.
  template <class V>
  Show& operator()(std::string_view key, const std::optional<V>& value) {
    if (!value) {
      text_ += (text_.empty() ? "" : " ") + std::string(key) + "=~";
      return *this;
    }
    // The contained value goes back through the plain overload, so a present optional looks just
    // like a required field.
    return (*this)(key, *value);
  }
  std::string str() const { return text_; }

 private:
  std::string text_;
};

// A record type needs its show overload declared above read_body: these functions sit in an
// unnamed namespace, where lookup by argument type does not find ones declared later.
std::string show(const HitlResponse& r) {
  return Show()("response", r.response)("permission", r.permission)("choice", r.choice).str();
}
std::string show(const AgentRegistration& r) {
  return Show()("app", r.app)("host", r.host)("cert_pem", r.cert_pem)("ports", r.ports)("token", r.token)(
             "note", r.note)("schema_version", r.schema_version)
      .str();
}
std::string show(const DrovelTaskCreate& r) {
  return Show()("task_id", r.task_id)("title", r.title)("role", r.role)("spec_id", r.spec_id)("vm_id", r.vm_id)(
             "payload", r.payload)
      .str();
}
std::string show(const DrovelTaskPatch& r) {
  return Show()("status", r.status)("vm_id", r.vm_id)("payload", r.payload).str();
}
std::string show(const DrovelGoalSubmit& r) {
  return Show()("goal", r.goal)("spec_id", r.spec_id)("payload", r.payload).str();
}
std::string show(const WorkerHeartbeat& r) {
  return Show()("vm_id", r.vm_id)("role", r.role)("host", r.host)("port", r.port)("status", r.status)(
             "task_id", r.task_id)("model", r.model)
      .str();
}
std::string show(const DrovelConfigureBody& r) { return Show()("url", r.url).str(); }
std::string show(const GiteaConfigureBody& r) { return Show()("url", r.url)("token", r.token)("org", r.org).str(); }
std::string show(const GiteaIssuesParams& r) { return Show()("owner", r.owner)("repo", r.repo).str(); }

template <class T>
std::string read_body(std::string_view text) {
  auto node = core::json::parse_strict(text);
  // The prefix tells the two stages apart. No row expects it, so the texts in the table all parse
  // and their errors come from read_as, even the one for a duplicate key, which the parsed node
  // must therefore still hold.
  if (!node) return "syntax: " + node.error().message();
  auto record = core::json::read_as<T>(*node);
  return record ? show(*record) : record.error().message();
}

struct BodyCase {
  // Holds read_body for one record type; the common signature lets one table mix all the types.
  std::function<std::string(std::string_view)> read;
  std::string text;
  std::string expected;  // the record as shown, or the reader's message
};

TEST(RequestBodies, FieldsDefaultsAndErrors) {
  // No field is required, so {} is a valid answer, and a null choice reads as absent.
  const auto hitl = read_body<HitlResponse>;
  // Only app must be present, and it may be empty. The host and certificate fall back to empty
  // text, the other fields to absent; 255 is the largest schema_version that fits, 256 is refused.
  const auto reg = read_body<AgentRegistration>;
  // For {} the missing title is reported and the missing role is not, so the first gap in field
  // order wins. An array of five elements is enough because the sixth field, payload, falls back
  // to null; three are too few.
  const auto create = read_body<DrovelTaskCreate>;
  // The payload is null both when sent as null and when an array stops after vm_id.
  const auto patch = read_body<DrovelTaskPatch>;
  // The payload takes any JSON value, here a plain text, while goal has to be a text.
  const auto goal = read_body<DrovelGoalSubmit>;
  // A heartbeat without a status counts as "idle". The port range ends at 65535, so 70000 and -1
  // are both errors rather than being wrapped or cut.
  const auto beat = read_body<WorkerHeartbeat>;
  const auto drovel_cfg = read_body<DrovelConfigureBody>;
  // Unknown keys such as extra are skipped and the order of keys does not matter.
  const auto gitea_cfg = read_body<GiteaConfigureBody>;

  // Columns count from 1 and point at the last character read. In {"permission":"yes"} the value
  // fills columns 15 to 19, so the error says 19; a missing field is noticed only at the closing
  // brace, hence column 12 for the 12 characters of {"host":"h"}.
  const std::vector<BodyCase> cases = {
      {hitl, "{}", "response=~ permission=~ choice=~"},
      {hitl, R"({"response":"ok","permission":false,"choice":null})", R"(response="ok" permission=false choice=~)"},
      {hitl, R"({"permission":"yes"})", "permission: invalid type: string \"yes\", expected a boolean at line 1 column 19"},
      {hitl, "[]", "invalid length 0, expected struct HitlResponse with 3 elements at line 1 column 2"},

      {reg, R"({"app":""})", R"(app="" host="" cert_pem="" ports=~ token=~ note=~ schema_version=~)"},
      {reg, R"({"app":"vault","ports":{"z":1,"a":2},"token":"t","note":"n","schema_version":255})",
       R"(app="vault" host="" cert_pem="" ports={"a":2,"z":1} token="t" note="n" schema_version=255)"},
      {reg, R"({"app":"vault","ports":null})", R"(app="vault" host="" cert_pem="" ports=~ token=~ note=~ schema_version=~)"},
      {reg, R"({"app":"vault","schema_version":256})",
       "schema_version: invalid value: integer `256`, expected u8 at line 1 column 35"},
      // A default replaces a missing key only: null for a text with a default is a wrong type.
      {reg, R"({"app":"vault","host":null})", "host: invalid type: null, expected a string at line 1 column 26"},
      {reg, R"({"host":"h"})", "missing field `app` at line 1 column 12"},

      {create, R"({"title":"x"})", "missing field `role` at line 1 column 13"},
      {create, "{}", "missing field `title` at line 1 column 2"},
      {create, R"({"title":"t","role":"r"})", R"(task_id=~ title="t" role="r" spec_id=~ vm_id=~ payload=null)"},
      {create, R"({"task_id":"id","title":"t","role":"r","spec_id":"s","vm_id":"v","payload":{"k":[1]}})",
       R"(task_id="id" title="t" role="r" spec_id="s" vm_id="v" payload={"k":[1]})"},
      {create, R"(["id","t","r",null,"v"])", R"(task_id="id" title="t" role="r" spec_id=~ vm_id="v" payload=null)"},
      {create, R"(["id","t","r"])", "invalid length 3, expected struct DrovelTaskCreate with 6 elements at line 1 column 14"},

      {patch, R"({"status":"done","payload":null})", R"(status="done" vm_id=~ payload=null)"},
      {patch, R"(["done",null])", R"(status="done" vm_id=~ payload=null)"},
      {patch, R"(["done"])", "invalid length 1, expected struct DrovelTaskPatch with 3 elements at line 1 column 8"},

      {goal, R"({"goal":"g","spec_id":null,"payload":"p"})", R"(goal="g" spec_id=~ payload="p")"},
      {goal, R"({"goal":1})", "goal: invalid type: integer `1`, expected a string at line 1 column 9"},

      {beat, R"({"vm_id":"v","role":"r","host":"h"})",
       R"(vm_id="v" role="r" host="h" port=~ status="idle" task_id=~ model=~)"},
      {beat, R"({"vm_id":"v","role":"r","host":"h","port":65535,"status":"busy","task_id":"t","model":"m"})",
       R"(vm_id="v" role="r" host="h" port=65535 status="busy" task_id="t" model="m")"},
      {beat, R"({"vm_id":"v","role":"r","host":"h","port":null})",
       R"(vm_id="v" role="r" host="h" port=~ status="idle" task_id=~ model=~)"},
      {beat, R"({"vm_id":"v","role":"r","host":"h","port":70000})",
       "port: invalid value: integer `70000`, expected u16 at line 1 column 47"},
      {beat, R"({"vm_id":"v","role":"r","host":"h","port":-1})",
       "port: invalid value: integer `-1`, expected u16 at line 1 column 44"},
      {beat, R"({"vm_id":"v","role":"r","host":"h","status":null})",
       "status: invalid type: null, expected a string at line 1 column 48"},
      {beat, R"({"host":"h"})", "missing field `vm_id` at line 1 column 12"},
      {beat, R"({"vm_id":"v","host":"h"})", "missing field `role` at line 1 column 24"},
      // By position, optional fields without a default still need their element.
      {beat, R"(["v","r","h",8080,"busy",null,"m"])", R"(vm_id="v" role="r" host="h" port=8080 status="busy" task_id=~ model="m")"},
      {beat, R"(["v","r","h",null])", "invalid length 4, expected struct WorkerHeartbeat with 7 elements at line 1 column 18"},

      {drovel_cfg, R"({"url":"a","url":"b"})", "duplicate field `url` at line 1 column 20"},
      {drovel_cfg, R"(["https://vm"])", R"(url="https://vm")"},
      {drovel_cfg, "[]", "invalid length 0, expected struct DrovelConfigureBody with 1 element at line 1 column 2"},

      {gitea_cfg, R"({"org":"o","url":"u","token":"t","extra":1})", R"(url="u" token="t" org="o")"},
      {gitea_cfg, R"({"org":"o"})", "missing field `url` at line 1 column 11"},
      {gitea_cfg, R"({"url":"u","org":"o"})", "missing field `token` at line 1 column 21"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

// Query parameters follow the same rules as bodies: unknown names are skipped, order is free, an
// empty value counts as present and a repeated name is an error. There is no text to point into,
// so the messages carry no line or column.
TEST(GiteaIssuesQuery, ReadsOwnerAndRepo) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const std::vector<std::pair<Pairs, std::string>> cases = {
      {{{"owner", "a"}, {"repo", "b"}, {"x", "1"}}, R"(owner="a" repo="b")"},
      {{{"repo", "b"}, {"owner", ""}}, R"(owner="" repo="b")"},
      {{{"owner", "a"}}, "missing field `repo`"},
      {{}, "missing field `owner`"},
      {{{"owner", "a"}, {"repo", "b"}, {"owner", "c"}}, "duplicate field `owner`"},
  };
  for (const auto& [pairs, expected] : cases) {
    auto record = core::json::read_form_as<GiteaIssuesParams>(pairs);
    EXPECT_EQ(record ? show(*record) : record.error().message(), expected);
  }
}

}  // namespace
}  // namespace pellmoor::server
