/*
 * Starts the server program in a temporary directory and talks to it with a client that pins the
 * certificate of that server's identity. The constructor makes the directories, then starts the
 * program, then builds the client, and each step needs the one before it. Requests leave through
 * the HTTP client or through the curl program, and both ways end in an Answer, so a test reads a
 * status and a body whichever it used. A failed start is not asserted here: a test checks
 * started() before it sends anything.
 */
#pragma once
// thinkrel-server as its clients meet it: the program with a fresh identity,
// home and data directory of its own, and the requests a test sends it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/companion/testing/running_server.hpp"
#include "core/net/client.hpp"
#include "core/testing/command.hpp"
#include "core/testing/temp_env.hpp"

namespace thinkrel::knowledge::testing {

using core::json::Json;

class KnowledgeServer {
 public:
  // The three directory variables are set after the caller's and replace them if given, so a test
  // cannot point the server outside its temporary directory through them. Other variables pass
  // through unchanged.
  KnowledgeServer(std::map<std::string, std::string> env = {}) {
    for (const auto& d : {home(), data(), tmp()}) std::filesystem::create_directories(d);
    env["HOME"] = home().string();
    env["XDG_DATA_HOME"] = data().string();
    env["TMPDIR"] = tmp().string();
    server_ = std::make_unique<core::companion::testing::RunningServer>(
        core::companion::testing::ServerSpec{.program = THINKREL_SERVER_EXE,
                                             .token_variable = "THINKREL_BEARER_TOKEN",
                                             .env = std::move(env)},
        dir_.path() / "tls");
    // The client pins a certificate that is known only once server_ exists, which is why client_
    // is an optional filled here and not in an initialiser.
    client_.emplace(*core::net::HttpClient::create(core::net::Trust::pinned(server_->identity().cert_pem)));
  }

  bool started() const { return server_->started(); }
  core::companion::testing::RunningServer& server() { return *server_; }
  const std::string& token() const { return server_->identity().token; }
  std::filesystem::path home() const { return dir_.path() / "home"; }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path tmp() const { return dir_.path() / "tmp"; }
  // The constructor creates home but not this directory below it.
  std::filesystem::path inbox() const { return home() / "KnowledgeBase" / "inbox"; }
  std::filesystem::path scratch() const { return dir_.path(); }

  // A status of 0 from the HTTP client means that no response arrived; text then holds the error's
  // message and body is null.
  struct Answer {
    int status = 0;
    Json body;  // null when the body is not JSON
    std::string text;
  };

  // A request with the right token (or `token` when given; "" sends none).
  Answer send(std::string method, const std::string& path, std::optional<Json> json = std::nullopt,
              std::optional<std::string> token = std::nullopt) const {
    core::net::HttpRequest req{.method = std::move(method), .url = server_->base_url() + path};
    const std::string t = token.value_or(this->token());
    if (!t.empty()) req.bearer(t);
    if (json) req.json(*json);
    // Bounds the wait, so a server that stops answering gives a failed request instead of a hung
    // test.
    req.timeout = std::chrono::seconds(30);
    return answer(client_->send(req));
  }
  Answer get(const std::string& path) const { return send("GET", path); }

  // An upload through the suite's client (libcurl's multipart).
  Answer upload(const std::string& filename, const std::string& content, const std::string& project = "",
                const std::string& scope = "global", const std::string& tags = "") const {
    core::net::HttpRequest req{.method = "POST", .url = server_->base_url() + "/api/upload"};
    req.bearer(token());
    // Project, scope and tags are sent even when empty, so the server gets empty fields, not
    // absent ones. The generic content type leaves the file name to tell what kind of document it
    // is.
    req.form = {{.name = "file", .data = content, .filename = filename, .content_type = "application/octet-stream"},
                {.name = "project", .data = project},
                {.name = "scope", .data = scope},
                {.name = "tags", .data = tags}};
    req.timeout = std::chrono::seconds(30);
    return answer(client_->send(req));
  }

  // curl itself, with the server's certificate and token; the answer's body
  // and then, on the last line, its status.
  Answer curl(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"curl", "-s", "--cacert", server_->identity().cert_file.string(), "-H",
                                     "Authorization: Bearer " + token(), "-w", "\n%{http_code}"};
    // An argument that starts with "/" is taken as a path on the server: "/health" becomes the
    // base URL plus "/health". A local file's absolute path must therefore not stand as an
    // argument of its own; within a form such as "file=@/x" it passes unchanged.
    for (auto& a : args) argv.push_back(a.starts_with("/") ? server_->base_url() + a : std::move(a));
    auto done = core::testing::run_command(argv);
    Answer a;
    // The last newline is the one that -w adds, so newlines inside the body do no harm:
    // "a\nb\n200" gives text "a\nb" and status 200. Without any newline the text is empty and the
    // whole output is read as the status, 0 when there is none.
    const auto nl = done.out.rfind('\n');
    a.text = done.out.substr(0, nl == std::string::npos ? 0 : nl);
    a.status = std::atoi(done.out.c_str() + (nl == std::string::npos ? 0 : nl + 1));
    a.body = core::json::try_parse(a.text).value_or(Json());
    return a;
  }

  // The titles a search finds, as the server ranked them.
  std::vector<std::string> titles(const std::string& query_string) const {
    // The query string goes into the URL as it is, so the caller encodes it.
    auto a = get("/api/search?" + query_string);
    EXPECT_EQ(a.status, 200) << a.text;
    std::vector<std::string> out;
    // An error or a body that is not JSON yields an empty list; the expectation above records the
    // failure but lets the test go on.
    if (a.body.contains("results"))
      for (const auto& r : a.body["results"]) out.push_back(r.value("title", ""));
    return out;
  }

 private:
  static Answer answer(const core::Result<core::net::HttpResponse>& r) {
    Answer a;
    if (!r) {
      a.text = r.error().message();
      return a;
    }
    a.status = r->status;
    a.text = r->body;
    a.body = core::json::try_parse(r->body).value_or(Json());
    return a;
  }

  // Declared first and so destroyed last: the client and the server object are gone before the
  // directory they depend on.
  core::testing::TempDir dir_;
  std::unique_ptr<core::companion::testing::RunningServer> server_;
  std::optional<core::net::HttpClient> client_;
};

}  // namespace thinkrel::knowledge::testing
