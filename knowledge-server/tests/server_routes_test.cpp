// thinkrel-server's routes over HTTPS, against curl, the suite's client and
// Python: the token on every route but /health, listing, uploads, searches
// of hostile texts, and MCP.
#include <gtest/gtest.h>

#include <future>

#include "core/companion/mcp_endpoint.hpp"
#include "core/companion/page_bound.hpp"
#include "core/testing/private_network.hpp"
#include "core/testing/process_memory.hpp"
#include "knowledge-server/tests/knowledge_server.hpp"

namespace thinkrel::knowledge::testing {
namespace {

// Gives each routes test a server of its own and checks what it answers: statuses, JSON bodies,
// stored documents and, for large ones, its memory. Tests first store documents through the upload
// route, then list, search, read or delete them, so the counts they expect hold only for the
// uploads made earlier in the same test. Memory checks share one order: reset the process's peak,
// read its present size, send the requests, then compare the new peak with that size. The start
// test at the end uses no fixture, because it runs the server program itself with settings it must
// refuse.
class KnowledgeServerRoutes : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test talks to a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server_.started()); }
  KnowledgeServer server_;
};

TEST_F(KnowledgeServerRoutes, EveryRouteButHealthNeedsTheToken) {
  struct Route {
    const char* method;
    const char* path;
    // The status once the token is accepted. The requests carry no body, so 422, 415 and 400 show
    // that a request got past the token check to the route's own check of its input.
    int with_token;
  } routes[] = {
      {"GET", "/api/documents", 200},   {"GET", "/api/documents/nope", 404}, {"DELETE", "/api/documents/nope", 404},
      {"POST", "/api/upload", 422},     {"POST", "/api/git", 415},           {"POST", "/api/scan-inbox", 200},
      {"GET", "/api/search?q=x", 200},  {"GET", "/api/tags", 200},           {"GET", "/api/stats", 200},
      {"GET", "/api/projects", 200},    {"POST", "/mcp/", 400},              {"GET", "/api/elsewhere", 404},
  };
  for (const auto& r : routes) {
    // The refusal has to come before the lookup of the route or document: /api/elsewhere and
    // /api/documents/nope give 401 here and 404 only with the token.
    for (const std::string token : {"", "wrong-token"}) {
      auto a = server_.send(r.method, r.path, std::nullopt, token);
      EXPECT_EQ(a.status, 401) << r.method << " " << r.path << " token '" << token << "'";
      EXPECT_TRUE(a.body.is_object() && a.body.contains("error")) << a.text;
    }
    auto a = server_.send(r.method, r.path);
    EXPECT_EQ(a.status, r.with_token) << r.method << " " << r.path << ": " << a.text;
    EXPECT_FALSE(a.body.is_null()) << r.method << " " << r.path << " answered no JSON: " << a.text;
  }
  // This runs after the loop, so the count of 0 also shows that none of the requests above stored
  // a document.
  for (const std::string token : {"", "wrong-token"}) {
    auto health = server_.send("GET", "/health", std::nullopt, token);
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, (Json{{"status", "ok"}, {"documents", 0}}));
  }
  // A known path with a method it does not serve is told apart from an unknown path, which gives
  // 404.
  EXPECT_EQ(server_.send("PUT", "/api/stats").status, 405);
}

TEST_F(KnowledgeServerRoutes, ListFiltersAndPages) {
  // The arguments after the text are project, scope and tags. Upload order matters below, since
  // listings are expected newest first: P3 comes before P0.
  for (int i = 0; i < 4; ++i) server_.upload("p" + std::to_string(i) + ".md", "# P" + std::to_string(i) + "\n", "alpha", "isolated", "red");
  // Tags are given here as the text of a JSON array, while the P documents give a bare word; the
  // tag filter must find both forms. The text has no heading, so the title is the file name.
  server_.upload("g.csv", "a,b\n1,2\n", "", "global", R"(["blue", "red"])");
  server_.upload("tool.py", "print('x')\n", "beta");
  struct Case {
    const char* query;
    std::vector<std::string> titles;
    // Counts all matches before limit and offset apply. For tag=red these are g.csv, P3, P2, P1
    // and P0, so total is 5 while limit=2 gives two titles, and offset=4 leaves only P0.
    int total;
  } cases[] = {
      {"", {"tool.py", "g.csv", "P3", "P2", "P1", "P0"}, 6},
      {"?tag=red&limit=2", {"g.csv", "P3"}, 5},
      {"?tag=red&limit=2&offset=4", {"P0"}, 5},
      {"?project=alpha&scope=isolated&doc_type=markdown", {"P3", "P2", "P1", "P0"}, 4},
      {"?doc_type=code", {"tool.py"}, 1},
      {"?source_type=git", {}, 0},
      {"?tag=blue&scope=global", {"g.csv"}, 1},
  };
  for (const auto& c : cases) {
    auto a = server_.get(std::string("/api/documents") + c.query);
    ASSERT_EQ(a.status, 200) << c.query << ": " << a.text;
    std::vector<std::string> titles;
    for (const auto& d : a.body["documents"]) titles.push_back(d["title"]);
    EXPECT_EQ(titles, c.titles) << c.query;
    EXPECT_EQ(a.body["total"], c.total) << c.query;
  }
  // Only tool.py is of type code, so taking element 0 does not depend on the order of the listing.
  const auto first = server_.get("/api/documents?doc_type=code").body["documents"][0];
  for (const char* key : {"id", "title", "doc_type", "scope", "project", "language", "tags", "created_at"})
    EXPECT_TRUE(first.contains(key)) << key;
  EXPECT_TRUE(first["id"].is_string());
  EXPECT_EQ(first["language"], "python");
  EXPECT_EQ(server_.get("/api/documents?limit=-1").status, 400);
  // The empty project of g.csv adds no entry, and alpha appears once although four documents carry
  // it.
  EXPECT_EQ(server_.get("/api/projects").body, (Json{{"projects", {"alpha", "beta"}}}));
  // Each tag is listed once, although red is on five documents.
  EXPECT_EQ(server_.get("/api/tags").body, (Json{{"tags", {"blue", "red"}}}));
  auto stats = server_.get("/api/stats").body;
  EXPECT_EQ(stats["total_documents"], 6);
  EXPECT_EQ(stats["by_doc_type"], (Json{{"code", 1}, {"csv", 1}, {"markdown", 4}}));
  EXPECT_EQ(stats["by_source_type"], (Json{{"upload", 6}}));
  EXPECT_EQ(server_.get("/health").body["documents"], 6);

  // The id from the listing is what the document route takes, for reading and for deleting. The
  // DELETE comes last because the totals above count all six documents.
  const std::string id = first["id"];
  auto doc = server_.get("/api/documents/" + id);
  EXPECT_EQ(doc.body["content"], "print('x')\n");
  EXPECT_EQ(doc.body["source_type"], "upload");
  EXPECT_EQ(doc.body["source_path"], "tool.py");
  EXPECT_EQ(server_.send("DELETE", "/api/documents/" + id).status, 200);
  EXPECT_EQ(server_.get("/api/documents/" + id).status, 404);
  EXPECT_EQ(server_.get("/health").body["documents"], 5);
}

// Documents whose titles are 15 MiB headings, listed whole: the page keeps
// the documents that fit in its byte bound and says where the rest begins,
// alone or four at once.
TEST_F(KnowledgeServerRoutes, ALargePageStopsAtItsBytesAndSaysSo) {
  // 15 MiB stays under the upload limit, which the 17 MiB file in UploadsWithCurl exceeds.
  std::string heading = "# ";
  while (heading.size() < 15 * core::testing::kMiB) heading += "quince ";
  constexpr int kDocuments = 4;  // 60 MiB of titles
  for (int i = 0; i < kDocuments; ++i) {
    const auto file = server_.scratch() / ("t" + std::to_string(i) + ".md");
    // The number appended to the heading makes each text different; the same text uploaded again
    // to one project would be reported as already there and not stored.
    ASSERT_TRUE(core::files::write_atomic(file, heading + std::to_string(i) + "\nbody\n", 0600));
    auto up = server_.curl({"-F", "file=@" + file.string(), "/api/upload"});  // its answer holds the title
    ASSERT_EQ(up.status, 200) << up.text.substr(0, 300);
  }
  auto page = server_.curl({"/api/documents?limit=1000"});
  ASSERT_EQ(page.status, 200) << page.text.substr(0, 300);
  // How many documents fitted. The request asks for up to 1000, so fewer than kDocuments can only
  // come from the byte bound, not from the limit.
  const std::size_t given = page.body["documents"].size();
  EXPECT_GE(given, 1u);
  EXPECT_LT(given, std::size_t(kDocuments));
  EXPECT_LE(page.body["documents"].dump().size(), core::companion::kPageBytes);
  EXPECT_EQ(page.body["total"], kDocuments);
  EXPECT_EQ(page.body.value("truncated", false), true);
  // The page began at offset 0, so the next offset equals the number given: if two documents
  // fitted, the rest begins at 2. The note must name the same offset.
  EXPECT_EQ(page.body["next_offset"], given);
  EXPECT_NE(page.body.value("note", "").find("offset " + std::to_string(given)), std::string::npos) << page.body["note"];
  // Following the offset must bring at least one more document, or a client paging this way would
  // never reach the end.
  auto rest = server_.curl({"/api/documents?limit=1000&offset=" + std::to_string(given)});
  EXPECT_GE(rest.body["documents"].size(), 1u) << rest.text.substr(0, 300);
  // Four such pages asked at once: the server's memory stays within a few
  // hundred MB (683 MB past where it was, once).
  const pid_t pid = server_.server().process().pid();
  // The reset drops the peak the uploads left, so that only the four pages count. It comes before
  // the reading of the present size: in the other order, memory freed in between could leave the
  // peak below `before`, and the unsigned subtraction would wrap.
  core::testing::reset_peak(pid);
  const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
  std::vector<std::future<KnowledgeServer::Answer>> pages;
  for (int i = 0; i < 4; ++i)
    pages.push_back(std::async(std::launch::async, [this] { return server_.curl({"/api/documents?limit=1000"}); }));
  // Should an assertion return early, the destructors of the remaining futures wait for their
  // threads, so no request outlives the fixture.
  for (auto& p : pages) {
    const auto again = p.get();
    ASSERT_EQ(again.status, 200) << again.text.substr(0, 300);
    // The bound holds for each page by itself: four at once each get the same documents as one
    // alone, not a share.
    EXPECT_EQ(again.body, page.body);
  }
  const std::size_t peak = core::testing::status_bytes(pid, "VmHWM");
  EXPECT_LT(peak - before, 256 * core::testing::kMiB) << "before " << before << ", peak " << peak;
  // A search finds every one of them, and answers those its bound holds.
  auto found = server_.curl({"/api/search?q=body&limit=1000"});
  ASSERT_EQ(found.status, 200) << found.text.substr(0, 300);
  // Each result carries its 15 MiB title, so the search meets a byte bound too, here half that of
  // a listing. It offers no offset to go on from; its note asks for a narrower search.
  EXPECT_GE(found.body["results"].size(), 1u);
  EXPECT_LT(found.body["results"].size(), std::size_t(kDocuments));
  EXPECT_LE(found.body["results"].dump().size(), core::companion::kPageBytes / 2);
  EXPECT_EQ(found.body.value("truncated", false), true);
  EXPECT_NE(found.body.value("note", "").find("narrow the search"), std::string::npos) << found.body["note"];
}

// A document whose 15 MiB title repeats one word two million times: a
// search for that word answers, alone or four at once, by the route and by
// the MCP tool, with the title's first words as its snippet, and the
// server's memory stays within a few hundred MB, also while the document is
// read whole four times at once. Choosing the snippet's
// window once went over every pair of the word's places, hours of work for
// one search; four at once took the server 640 MB past where it was.
TEST_F(KnowledgeServerRoutes, ASearchForAWordADocumentRepeatsMillionsOfTimesAnswers) {
  // Each round adds 7 bytes, so 15 MiB takes about 2.2 million repeats of the word, all in one
  // title.
  std::string heading = "# ";
  while (heading.size() < 15 * core::testing::kMiB) heading += "quince ";
  const auto file = server_.scratch() / "quince.md";
  ASSERT_TRUE(core::files::write_atomic(file, heading + "\nbody\n", 0600));
  const auto up = server_.curl({"-F", "file=@" + file.string(), "/api/upload"});
  ASSERT_EQ(up.status, 200) << up.text.substr(0, 300);
  // The snippet expected is 24 words with single blanks between them, then an ellipsis because the
  // title goes on. The first round adds no blank in front.
  std::string snippet;
  for (int i = 0; i < 24; ++i) snippet += i ? " quince" : "quince";
  snippet += "…";

  const Json call{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                  {"params", {{"name", "search_knowledge"}, {"arguments", {{"query", "quince"}}}}}};
  // The results a search answered, by the route or in the tool's text.
  const auto search = [&](bool tool) -> std::pair<int, Json> {
    if (!tool) {
      // The time limit turns a search that takes far too long into a failed request, rather than a
      // test that hangs.
      auto found = server_.curl({"--max-time", "60", "/api/search?q=quince"});
      return {found.status, found.body};
    }
    auto called = server_.curl({"--max-time", "60", "-H", "Content-Type: application/json", "-H",
                                "Accept: application/json, text/event-stream", "--data-binary",
                                core::json::compact(call), "/mcp/"});
    // The tool's answer comes as an event stream, so the JSON is what follows "data: " up to the
    // end of that line. The 6 is the length of that prefix.
    const auto at = called.text.find("data: ");
    if (at == std::string::npos) return {called.status, Json()};
    const Json reply = Json::parse(called.text.substr(at + 6, called.text.find('\n', at) - at - 6));
    // The tool's result is a string that itself holds JSON, so it is parsed a second time to give
    // the same shape the route returns.
    return {called.status, Json::parse(reply["result"]["content"][0]["text"].get<std::string>())};
  };
  const pid_t pid = server_.server().process().pid();
  struct Case {
    bool tool;
    int at_once;
    std::size_t growth;  // the most the server's peak may rise over its size before
  } const cases[] = {
      {false, 1, 128 * core::testing::kMiB}, {false, 4, 256 * core::testing::kMiB}, {true, 4, 256 * core::testing::kMiB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at_once) + (c.tool ? " by the tool" : " by the route"));
    // Reset for each case, or the peak of an earlier case would count against the growth allowed
    // to a later one.
    core::testing::reset_peak(pid);
    const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
    std::vector<std::future<std::pair<int, Json>>> searches;
    // Launching with the async policy gives each search its own thread, so that they overlap at
    // the server. The lambda is copied, but it refers to `call`, which is declared earlier and
    // outlives the futures.
    for (int i = 0; i < c.at_once; ++i) searches.push_back(std::async(std::launch::async, search, c.tool));
    for (auto& s : searches) {
      const auto [status, found] = s.get();
      ASSERT_EQ(status, 200) << found.dump().substr(0, 300);
      // One document is one result, however many of its words match.
      ASSERT_EQ(found["results"].size(), 1u) << found.dump().substr(0, 300);
      EXPECT_EQ(found["results"][0]["snippet"], snippet);
    }
    const std::size_t peak = core::testing::status_bytes(pid, "VmHWM");
    EXPECT_LT(peak - before, c.growth) << "before " << before << ", peak " << peak;
  }

  // The document read whole, four times at once (359 MB past where it was, once).
  core::testing::reset_peak(pid);
  const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
  std::vector<std::future<KnowledgeServer::Answer>> reads;
  for (int i = 0; i < 4; ++i)
    reads.push_back(std::async(std::launch::async, [&] {
      return server_.curl({"--max-time", "60", "/api/documents/" + up.body["id"].get<std::string>()});
    }));
  for (auto& r : reads) {
    const auto doc = r.get();
    ASSERT_EQ(doc.status, 200) << doc.text.substr(0, 300);
    EXPECT_EQ(doc.body["content"], heading + "\nbody\n");
    EXPECT_EQ(doc.body["title"].get<std::string>().size(), heading.size() - 3);  // without "# " and the last blank
  }
  const std::size_t peak = core::testing::status_bytes(pid, "VmHWM");
  EXPECT_LT(peak - before, 256 * core::testing::kMiB) << "before " << before << ", peak " << peak;
}

TEST_F(KnowledgeServerRoutes, UploadsWithCurl) {
  const auto dir = server_.scratch();
  core::files::write_atomic(dir / "note.md", "# Note\nbody\n", 0600);
  // The bytes 0xff and 0xfe occur in no valid UTF-8 text, so this file has to be refused as a
  // whole although it begins as plain text.
  std::string binary = "text then \xff\xfe bytes";
  core::files::write_atomic(dir / "blob.bin", binary, 0600);
  core::files::write_atomic(dir / "big.md", std::string(17 * 1024 * 1024, 'a'), 0600);
  const std::string note = "file=@" + (dir / "note.md").string();
  struct Case {
    std::vector<std::string> form;
    int status;
    // Empty where the answer is not expected to say whether anything was imported, as for the body
    // refused for its size.
    std::optional<bool> imported;
    // A part of the reason or error expected. The empty string is found in any text, so those rows
    // check nothing here.
    const char* says;
  } cases[] = {
      {{"-F", note, "-F", "project=p", "-F", "scope=global", "-F", "tags=a, b"}, 200, true, ""},
      {{"-F", note, "-F", "project=p", "-F", "scope=global"}, 200, false, "already"},
      {{"-F", note, "-F", "project=q"}, 200, true, ""},
      {{"-F", "file=@" + (dir / "blob.bin").string()}, 422, false, "UTF-8"},
      {{"-F", note + ";filename=../evil.md", "-F", "project=r"}, 422, false, "path"},
      {{"-F", note + ";filename=..", "-F", "project=r"}, 422, false, "file name"},
      {{"-F", note, "-F", "project=r", "-F", "scope=everywhere"}, 422, false, "scope"},
      {{"-F", note, "-F", "scope=isolated"}, 422, false, "project"},
      {{"-F", "project=r"}, 422, false, "no file"},
      {{"-F", "file=@" + (dir / "big.md").string()}, 413, std::nullopt, "large"},
  };
  // The rows run in order against one server and build on each other: the first stores the note in
  // project p, the second finds it already there, and the third stores the same bytes again
  // because the project is q.
  for (auto& c : cases) {
    std::vector<std::string> args = c.form;
    args.push_back("/api/upload");
    auto a = server_.curl(args);
    EXPECT_EQ(a.status, c.status) << a.text;
    ASSERT_TRUE(a.body.is_object()) << a.text;
    if (c.imported) {
      EXPECT_EQ(a.body["imported"], *c.imported) << a.text;
    }
    // A refused file explains itself in `reason`, other failures in `error`; whichever is there is
    // searched.
    const std::string said = a.body.value("reason", a.body.value("error", ""));
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  // Still one document, with the tags of the first upload: the repeat, which sent none, did not
  // clear them.
  auto stored = server_.get("/api/documents?project=p").body["documents"];
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["title"], "Note");
  EXPECT_EQ(stored[0]["tags"], (Json{"a", "b"}));
  // The note in p and the note in q. None of the refused rows left a document behind.
  EXPECT_EQ(server_.get("/health").body["documents"], 2);
}

TEST_F(KnowledgeServerRoutes, UploadsBuiltByHandInPython) {
  // A body made byte by byte, as a client other than curl writes it.
  const auto script = server_.scratch() / "upload.py";
  // The raw literal leaves \r\n and \x00 for Python to interpret. Each part is a boundary line,
  // headers, an empty line and the data; the closing boundary ends in two more dashes. The script
  // prints one [status, answer] pair for each upload, in order.
  core::files::write_atomic(script, R"PY(
import http.client, json, ssl, sys
port, ca, token = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def upload(filename, data, fields):
    b = "----pyform7"
    parts = [("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" % (b, filename)).encode() + data + b"\r\n"]
    for k, v in fields.items():
        parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (b, k, v)).encode())
    body = b"".join(parts) + ("--%s--\r\n" % b).encode()
    c = http.client.HTTPSConnection("localhost", port, context=ssl.create_default_context(cafile=ca))
    c.request("POST", "/api/upload", body, {"Authorization": "Bearer " + token,
                                            "Content-Type": "multipart/form-data; boundary=" + b})
    r = c.getresponse()
    return [r.status, json.loads(r.read())]
print(json.dumps([
    upload("Straße.md", "# Grüße\nüber alles\n".encode(), {"project": "de", "scope": "isolated", "tags": "x"}),
    upload("again.md", "# Grüße\nüber alles\n".encode(), {"project": "de", "scope": "global", "tags": ""}),
    upload("nul.txt", b"a\x00b", {}),
    upload("/etc/passwd", b"x", {}),
]))
)PY",
                            0600);
  // The server's own certificate is passed as the CA file, so Python verifies the connection, and
  // the host name localhost with it.
  auto run = core::testing::run_command({"/usr/bin/python3", script.string(), std::to_string(server_.server().port()),
                                         server_.server().identity().cert_file.string(), server_.token()});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  auto answers = Json::parse(run.out);
  EXPECT_EQ(answers[0][0], 200);
  EXPECT_EQ(answers[0][1]["imported"], true);
  EXPECT_EQ(answers[0][1]["title"], "Grüße");
  // The same text in the same project is a duplicate even under another file name and scope.
  EXPECT_EQ(answers[1][1]["imported"], false);
  // The text with a NUL byte and the file name that is a path are both refused.
  EXPECT_EQ(answers[2][0], 422);
  EXPECT_EQ(answers[3][0], 422);
  // The plain "uber" must match "über" in the text.
  EXPECT_EQ(server_.titles("q=uber&project=de"), std::vector<std::string>{"Grüße"});
  EXPECT_TRUE(server_.titles("q=uber").empty());  // isolated: found only from its project
}

TEST_F(KnowledgeServerRoutes, HostileSearchTextsAnswerWithResultsOrNone) {
  // The text holds AND, NEAR, title and x as ordinary words, so the searches below can show that
  // these are matched as words and not obeyed as operators.
  server_.upload("k.md", "# Kettle\nthe kettle AND the cup NEAR a title x\n");
  const char* texts[] = {"\"kettle",      "kettle\"",  "\"\"",       "kettle AND",  "OR kettle", "NOT",
                         "NEAR(kettle)", "kett*",     "*",          "^kettle",     "(kettle",   "kettle))",
                         "title:x",      "content:k", "{title}: x", "kettle -cup", "'; DROP TABLE documents; --",
                         "%00",          "\\",        "+"};
  for (const char* text : texts) {
    std::string q;
    // Every byte is written as % and two hex digits, so k becomes %6B and the text "%00" reaches
    // the search as three characters, not as a NUL. The unsigned type keeps a byte above 0x7F to
    // two digits, which with the terminator fill the four chars.
    for (unsigned char c : std::string(text)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      q += hex;
    }
    auto a = server_.get("/api/search?q=" + q);
    EXPECT_EQ(a.status, 200) << text << ": " << a.text;
    EXPECT_TRUE(a.body.contains("results")) << text;
  }
  EXPECT_EQ(server_.titles("q=kettle%20AND"), std::vector<std::string>{"Kettle"});
  // Read as a column filter this would look for x in the title "Kettle" and find nothing; it
  // matches because both title and x stand in the body.
  EXPECT_EQ(server_.titles("q=title%3Ax"), std::vector<std::string>{"Kettle"});
  // The star makes no prefix search: "kett" is not a word of the document.
  EXPECT_TRUE(server_.titles("q=kett*").empty());
  // A NUL parts words as a blank does.
  EXPECT_EQ(server_.titles("q=cup%00kettle"), std::vector<std::string>{"Kettle"});
  std::string many;
  // The same word 65 times: the limit counts words as they stand, repeats included.
  for (int i = 0; i < 65; ++i) many += "kettle%20";
  auto refused = server_.get("/api/search?q=" + many);
  EXPECT_EQ(refused.status, 400) << refused.text;
  EXPECT_EQ(refused.body["error"], "a search takes at most 64 words; this one has 65");
  EXPECT_EQ(server_.get("/health").body["documents"], 1);  // the DROP did nothing
}

TEST_F(KnowledgeServerRoutes, McpToolsOverCurl) {
  server_.upload("m.md", "# Marmalade\norange peel and sugar\n");
  const auto rpc = [&](const Json& message) {
    return server_.curl({"-H", "Content-Type: application/json", "-H", "Accept: application/json, text/event-stream",
                         "--data-binary", core::json::compact(message), "/mcp/"});
  };
  // Gives the JSON after "data: " on its line, or null when the answer has no such line, which the
  // checks on `result` then report.
  const auto data_line = [](const std::string& text) {
    const auto at = text.find("data: ");
    return at == std::string::npos ? Json() : Json::parse(text.substr(at + 6, text.find('\n', at) - at - 6));
  };
  auto listed = rpc({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  ASSERT_EQ(listed.status, 200) << listed.text;
  std::vector<std::string> names;
  // A named copy, because a loop directly over part of the temporary that data_line returns could
  // outlive that temporary.
  const Json tools = data_line(listed.text)["result"]["tools"];
  for (const auto& t : tools) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"search_knowledge", "get_document"}));

  // The unpaired quote must do no harm here either: the tool has to find the document as the route
  // does.
  auto called = rpc({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                     {"params", {{"name", "search_knowledge"}, {"arguments", {{"query", "orange \"peel"}, {"limit", 5}}}}}});
  const Json reply = data_line(called.text);
  ASSERT_TRUE(reply.contains("result")) << called.text;
  const Json found = Json::parse(reply["result"]["content"][0]["text"].get<std::string>());
  ASSERT_EQ(found["results"].size(), 1u);
  // The id found by one tool is what the other takes, so search and read are checked as a pair.
  const std::string id = found["results"][0]["id"];

  auto got = rpc({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"},
                  {"params", {{"name", "get_document"}, {"arguments", {{"id", id}}}}}});
  const Json doc = Json::parse(data_line(got.text)["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(doc["content"], "# Marmalade\norange peel and sugar\n");
  auto missing = rpc({{"jsonrpc", "2.0"}, {"id", 4}, {"method", "tools/call"},
                      {"params", {{"name", "get_document"}, {"arguments", {{"id", "nope"}}}}}});
  // An unknown id is an ordinary tool result marked as an error, not an error of the protocol.
  EXPECT_EQ(data_line(missing.text)["result"]["isError"], true) << missing.text;
}

// A batch of calls that each answer a large document: its answer stops at
// the byte bound, the calls past it get errors with their ids, and the
// server's memory stays within a few hundred MB while it answers and after.
TEST_F(KnowledgeServerRoutes, McpBatchAnswersStayWithinTheirBound) {
  // A line of 1024 bytes with its newline, so 15360 of them make exactly 15 MiB.
  std::string line(1023, 'w');
  line += '\n';
  std::string big;
  while (big.size() < 15 * core::testing::kMiB) big += line;
  const auto up = server_.upload("big.md", big);
  ASSERT_EQ(up.status, 200) << up.text;
  const std::string id = up.body["id"];
  // Twenty calls for the same document would come to 300 MiB if all were answered. The ids run
  // from 1, so the reply at index i must carry i + 1.
  Json batch = Json::array();
  for (int i = 1; i <= 20; ++i)
    batch.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                     {"params", {{"name", "get_document"}, {"arguments", {{"id", id}}}}}});
  const pid_t pid = server_.server().process().pid();
  core::testing::reset_peak(pid);
  const std::size_t before = core::testing::status_bytes(pid, "VmRSS");
  auto a = server_.curl({"-H", "Content-Type: application/json", "--data-binary", core::json::compact(batch), "/mcp/"});
  ASSERT_EQ(a.status, 200) << a.text.substr(0, 200);
  // Beyond the byte bound this allows 200 bytes for each of the 20 replies, room for the short
  // errors.
  EXPECT_LT(a.text.size(), core::companion::kMcpAnswerBytes + 20 * 200);
  ASSERT_TRUE(a.body.is_array() && a.body.size() == 20u) << a.text.substr(0, 200);
  std::size_t whole = 0;
  for (int i = 0; i < 20; ++i) {
    const Json& reply = a.body[i];
    EXPECT_EQ(reply["id"], i + 1);
    if (reply.contains("result")) {
      // `whole` counts the documents answered so far and stops at the first refusal. With refusal
      // at index 2 it stays 2, so a document at index 3 would compare 2 with 3 and fail.
      EXPECT_EQ(whole++, static_cast<std::size_t>(i)) << "a document answered after a refusal";
    } else {
      // Only the first refused call, where i still equals `whole`, gets -32603; the calls after it
      // get -32600. With two documents answered, index 2 has the first code and 3 to 19 the
      // second.
      EXPECT_EQ(reply["error"]["code"], i == static_cast<int>(whole) ? -32603 : -32600) << reply;
    }
  }
  EXPECT_GE(whole, 1u);
  const std::size_t peak = core::testing::status_bytes(pid, "VmHWM"), after = core::testing::status_bytes(pid, "VmRSS");
  EXPECT_LT(peak - before, 300 * core::testing::kMiB) << "before " << before << ", peak " << peak;
  // Written as a sum because `after` may lie below `before`, and an unsigned difference would then
  // wrap.
  EXPECT_LT(after, before + 64 * core::testing::kMiB) << "before " << before << ", after " << after;
}

TEST(KnowledgeServerStart, AnUnusableStartEndsWithALineNamingIt) {
  core::testing::TempDir dir;
  const auto identity = core::companion::testing::make_identity(dir.path());
  const std::string cert = "TLS_CERT_FILE=" + identity.cert_file.string(), key = "TLS_KEY_FILE=" + identity.key_file.string();
  const std::string home = "HOME=" + dir.path().string();
  struct Case {
    std::vector<std::string> env;
    // The setting that the server's output must name, so that whoever starts it knows which one to
    // correct.
    const char* named;
  } cases[] = {
      {{"PORT=http", cert, key, "THINKREL_BEARER_TOKEN=t"}, "PORT"},
      {{"PORT=70000", cert, key, "THINKREL_BEARER_TOKEN=t"}, "PORT"},
      {{"PORT=8002", "TLS_CERT_FILE=/nowhere.pem", key, "THINKREL_BEARER_TOKEN=t"}, "TLS_CERT_FILE"},
      {{"PORT=8002", cert, "TLS_KEY_FILE=" + identity.cert_file.string(), "THINKREL_BEARER_TOKEN=t"}, "TLS_KEY_FILE"},
      {{"PORT=8002", cert, key, "THINKREL_BEARER_TOKEN="}, "THINKREL_BEARER_TOKEN"},
  };
  for (const auto& c : cases) {
    // env -i clears the environment, so the server sees only HOME and the settings of the case,
    // and nothing from the shell running the tests can stand in for a bad one.
    std::vector<std::string> argv = {"env", "-i", home};
    argv.insert(argv.end(), c.env.begin(), c.env.end());
    argv.push_back(THINKREL_SERVER_EXE);
    // Both output streams are merged, so the line is found whichever one the server writes it to.
    auto run = core::testing::run_command(argv, {}, core::testing::Stderr::merge);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find(c.named), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace thinkrel::knowledge::testing
