// thinkrel-server: the knowledge server that Thinkrel starts beside itself.
// Everything it is given comes from its environment: PORT, TLS_CERT_FILE,
// TLS_KEY_FILE, THINKREL_BEARER_TOKEN, THINKREL_CLIENT_CONFIG_PATH and the
// PELLMOOR_* hub link. It ends at once at SIGTERM or SIGINT, and may be killed
// at any moment: nothing is answered before it is committed.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/files.hpp"
#include "core/base/log.hpp"
#include "core/base/paths.hpp"
#include "core/companion/hub_reporter.hpp"
#include "core/companion/serve.hpp"
#include "core/companion/server_start.hpp"
#include "core/companion/workers.hpp"
#include "core/net/runtime.hpp"
#include "knowledge-server/git_import.hpp"
#include "knowledge-server/inbox.hpp"
#include "knowledge-server/routes.hpp"
#include "knowledge-server/store.hpp"

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "thinkrel-server: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main() {
  using namespace thinkrel::knowledge;
  // A megabyte or more is mapped on its own and goes back to the system when
  // freed: a document's text read for a search or an answer would otherwise
  // stay in the heap of the worker that read it, each worker's heap growing
  // to the largest it ever held.
  ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  if (auto logging = core::log::init("thinkrel-server"); !logging) return refuse(logging.error().message());
  auto start = core::companion::read_server_start("THINKREL_BEARER_TOKEN");
  if (!start) return refuse(start.error().message());

  const auto data = core::paths::app_support_dir();
  const auto home = core::paths::home_dir();
  if (!data || !home) return refuse("no home directory: HOME is not set");
  const auto dir = *data / "thinkrel-server";
  if (auto made = core::files::create_private_dir(dir); !made)
    return refuse("create " + dir.string() + ": " + made.error().message());
  const auto clones = dir / "clones";
  if (auto emptied = empty_clones(clones); !emptied) return refuse(emptied.error().chain());
  auto store = KnowledgeStore::open(dir / "knowledge.db");
  if (!store) return refuse(store.error().chain());

  const auto hub = core::companion::HubReporter::from_environment("Thinkrel");
  if (hub) {
    if (const char* config = std::getenv("THINKREL_CLIENT_CONFIG_PATH"); config != nullptr && *config != '\0')
      hub->register_client(config);
  }
  auto report = [hub](std::string type, core::json::Json payload) {
    if (hub) hub->post_event(std::move(type), std::move(payload));
  };

  auto inbox = Inbox::open(*home / "KnowledgeBase" / "inbox", **store, [report](const AddOutcome& added, const std::string& file) {
    report("InboxImport", core::json::Json{{"id", added.id}, {"title", added.title}, {"file", file}});
  });
  if (!inbox) return refuse(inbox.error().chain());

  // Declared first, so it goes last: the workers' last answers post into it
  // after runtime.stop() has ended every connection.
  core::net::Runtime runtime(2);
  Services services{.store = **store, .inbox = **inbox, .report = report, .clones = clones};
  core::companion::Workers workers(4);
  // Two imports at a time and two waiting; a stalled git host holds only these.
  core::companion::Workers imports(2, 2);
  auto listener =
      core::companion::serve(runtime, *start, make_router(services, workers, imports), "thinkrel-server");
  if (!listener) return refuse(listener.error().message());
  if (auto watching = (*inbox)->watch(); !watching) return refuse(watching.error().message());

  core::companion::wait_for_termination();
  listener->stop();
  runtime.stop();
  // An import under way may wait on its git host for minutes, so the end
  // does not wait for the import pool: its gits end with this process (each
  // group's keeper has the parent-death signal), the imports still queued
  // had been answered nothing, and the store commits what it was given and
  // refuses what comes later.
  (*store)->close();
  std::fflush(nullptr);
  std::_Exit(0);
}
