// neurovel-server: the memory server that Neurovel starts beside itself.
// Everything it is given comes from its environment: PORT, TLS_CERT_FILE,
// TLS_KEY_FILE, NEUROVEL_BEARER_TOKEN, DATABASE_URL with DB_BACKEND
// "postgres", EMBEDDING_BACKEND, HF_ENDPOINT, NEUROVEL_CLIENT_CONFIG_PATH
// and the PELLMOOR_* hub link (the GRAPHWICK_* variables are accepted and
// not used). It starts whether or not its database is up yet, ends at
// SIGTERM or SIGINT, and may be killed at any moment: nothing is answered
// before it is committed.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/log.hpp"
#include "core/companion/hub_reporter.hpp"
#include "core/companion/answers.hpp"
#include "core/companion/mcp_endpoint.hpp"
#include "core/companion/serve.hpp"
#include "core/companion/server_start.hpp"
#include "core/companion/workers.hpp"
#include "core/net/runtime.hpp"
#include "memory-server/mcp_tools.hpp"
#include "memory-server/routes.hpp"

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "neurovel-server: %s\n", why.c_str());
  return 1;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Bodies above this get 413 before they are read.
constexpr std::size_t kBodyCap = 2 * 1024 * 1024;

}  // namespace

int main() {
  using namespace neurovel;
  if (auto logging = core::log::init("neurovel-server"); !logging) return refuse(logging.error().message());
  auto start = core::companion::read_server_start("NEUROVEL_BEARER_TOKEN");
  if (!start) return refuse(start.error().message());
  if (env("DB_BACKEND") != "postgres")
    return refuse("DB_BACKEND must be \"postgres\", not \"" + env("DB_BACKEND") + "\"");
  const std::string url = env("DATABASE_URL");
  if (url.empty()) return refuse("DATABASE_URL is empty");
  if (auto ok = core::pg::Connection::check_conninfo(url); !ok) return refuse("DATABASE_URL: " + ok.error().message());

  const auto hub = core::companion::HubReporter::from_environment("Neurovel");
  if (hub && !env("NEUROVEL_CLIENT_CONFIG_PATH").empty()) hub->register_client(env("NEUROVEL_CLIENT_CONFIG_PATH"));
  auto wrote = [hub](const std::string& type, const core::json::Json& payload) {
    if (hub) hub->post_event(type, payload);
  };

  // One connection more than workers, for the pipeline.
  // The pipeline is woken when the schema is first made, so captures left
  // pending by an earlier run are taken up as soon as the database is there.
  Pipeline* pipeline_ref = nullptr;
  // Five connections: one for each worker and one for the pipeline.
  Database db(url, 5, [&pipeline_ref] {
    if (pipeline_ref) pipeline_ref->wake();
  });
  Pipeline pipeline(db, [wrote](const core::json::Json& record) { wrote("MemoryAdded", record); });
  pipeline_ref = &pipeline;
  EmbeddingState embedding(env("HF_ENDPOINT"));
  Services services{db, pipeline, embedding, env("EMBEDDING_BACKEND"), wrote};

  // The runtime outlives the workers: a task still answering at shutdown
  // hands its response to the runtime's I/O context.
  core::net::Runtime runtime(2);
  core::companion::Workers workers(4);
  core::net::RouteSet mcp;
  core::companion::add_mcp_routes(mcp, workers, {"neurovel", "1.0.0", "Memories, decisions and notes of your projects."},
                                  memory_tools(services));
  core::net::Router router;
  router.join(memory_routes(services, workers).layer(core::companion::body_cap(kBodyCap)));
  router.join(std::move(mcp.layer(core::companion::body_cap(kBodyCap))));

  auto listener = core::companion::serve(runtime, *start, std::move(router), "neurovel-server");
  if (!listener) return refuse(listener.error().message());
  // The schema at start when the database is up; otherwise the first
  // request that reaches it makes it.
  pipeline.wake();

  core::companion::wait_for_termination();
  listener->stop();
  runtime.stop();
  return 0;
}
