// The document commands' requests as the knowledge server receives them:
// targets, query order and encoding, the bearer token, the upload form's
// parts, and the texts of their failures.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/net/multipart.hpp"
#include "knowledge/tests/commands/command_fixture.hpp"

namespace thinkrel::testing {
namespace {

using DocumentCommands = CommandFixture;

// Each test scripts the peer's replies with serve(), runs commands by name, and compares both
// their answers and the requests that reached the peer. outcome() turns a result into one string,
// with "error: " before a failure, while run() keeps the result itself. received() accumulates
// over a test, so requests are checked in call order or by the growth of their number.
TEST_F(DocumentCommands, ListSendsTheFilterInItsOrder) {
  // One scripted reply serves all the cases: its path has no query, though the requests carry one.
  // Member z stands before a so that a sorted answer would be noticed.
  serve({{"GET", "/api/documents", 200, {}, R"({"documents":[],"z":1,"a":2})"}});
  // Empty and null filters drop out of the query, while a limit of 0 is kept and not replaced by
  // 200. The last case lists its keys in another order than its target, which shows that the
  // command sets the query order.
  struct Case {
    Json args;
    const char* target;
  } const cases[] = {
      {Json::object(), "/api/documents?limit=200&offset=0"},
      {{{"tag", ""}, {"project", nullptr}, {"limit", nullptr}}, "/api/documents?limit=200&offset=0"},
      {{{"project", "my notes & more"}, {"limit", 0}}, "/api/documents?project=my+notes+%26+more&limit=0&offset=0"},
      {{{"scope", "global"}, {"docType", "pdf"}, {"project", "p"}, {"tag", "t"}, {"sourceType", "git"}, {"offset", 7}},
       "/api/documents?source_type=git&tag=t&project=p&doc_type=pdf&scope=global&limit=200&offset=7"},
  };
  for (const auto& c : cases) {
    // The server's members stay in its order.
    EXPECT_EQ(outcome("list_documents", c.args), R"({"documents":[],"z":1,"a":2})") << c.args;
  }
  auto seen = received();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, "GET");
    EXPECT_EQ(seen[i].target, cases[i].target);
    ASSERT_NE(seen[i].header("authorization"), nullptr);
    EXPECT_EQ(*seen[i].header("authorization"), "Bearer " + kToken);
  }
}

TEST_F(DocumentCommands, MistypedArgumentsSendNothing) {
  // No replies are scripted, but the peer still records, which the final check for an empty list
  // relies on.
  serve({});
  // Covers a negative and a fractional number, a wrong type, a missing required key, and a single
  // text where a list is expected.
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"list_documents", {{"limit", -1}}},
           {"list_documents", {{"offset", 1.5}}},
           {"list_documents", {{"tag", 3}}},
           {"get_document", Json::object()},
           {"delete_document", {{"docId", 5}}},
           {"upload_files", {{"paths", "one"}}},
       }) {
    auto result = run(name, args);
    ASSERT_FALSE(result) << name;
    EXPECT_TRUE(result.error().starts_with("invalid args `")) << result.error();
  }
  EXPECT_TRUE(received().empty());
}

TEST_F(DocumentCommands, OneDocumentByItsIdAsOnePathSegment) {
  // The paths are in encoded form: "a/b c?" becomes a%2Fb%20c%3F, with %20 for the space where a
  // query has a plus sign.
  serve({{"GET", "/api/documents/a%2Fb%20c%3F", 404, {}, R"({"error":"not found"})"},
         {"DELETE", "/api/documents/d1", 204, {}, ""},
         {"DELETE", "/api/documents/%2E%2E", 200, {}, R"({"deleted":true})"}});
  // An error status with a JSON body is an answer; an empty body is not,
  // even though the server did delete.
  EXPECT_EQ(outcome("get_document", {{"docId", "a/b c?"}}), R"({"error":"not found"})");
  EXPECT_EQ(outcome("delete_document", {{"docId", "d1"}}), "error: error decoding response body");
  // Not a step up the path.
  EXPECT_EQ(outcome("delete_document", {{"docId", ".."}}), R"({"deleted":true})");
  auto seen = received();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/documents/a%2Fb%20c%3F");
  EXPECT_EQ(seen[1].method, "DELETE");
  EXPECT_TRUE(seen[1].body.empty());
}

// One upload form in decoded form, so that the tests can compare it field by field.
struct Upload {
  std::string file_name;
  std::string content;
  std::string project, scope, tags;
};

// Checks the shape that all uploads share, namely part names, order and the file's type, and
// leaves the values to the caller.
Upload read_upload(const fakes::ReceivedRequest& request) {
  const std::string* type = request.header("content-type");
  auto parts = core::net::read_multipart(type ? *type : "", request.body);
  EXPECT_TRUE(parts) << (parts ? "" : parts.error().message());
  // Without exactly four parts the indexing below would run out of range; the empty Upload then
  // fails the caller's comparisons.
  if (!parts || parts->size() != 4) return {};
  const auto& p = *parts;
  EXPECT_EQ(p[0].name, "file");
  EXPECT_EQ(p[0].content_type, "application/octet-stream");
  EXPECT_EQ(p[1].name, "project");
  EXPECT_EQ(p[2].name, "scope");
  EXPECT_EQ(p[3].name, "tags");
  // Starts at 1 because only part 0 is a file; the three text parts must not carry a filename.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(p[i].filename) << p[i].name;
  return {p[0].filename.value_or("<none>"), p[0].data, p[1].data, p[2].data, p[3].data};
}

TEST_F(DocumentCommands, UploadsEachFileAsAFormOfFourParts) {
  serve({{"POST", "/api/upload", 200, {}, R"({"imported":true})"}});
  const auto dir = env.root() / "files";
  std::filesystem::create_directories(dir / "sub");
  // The explicit length of 9 keeps the bytes after the embedded NUL. The line break followed by
  // two dashes looks like the start of a multipart boundary, so the content also tests the form's
  // framing.
  const std::string binary("a\0b\r\n--x\xff", 9);
  ASSERT_TRUE(core::files::write_atomic(dir / "notes.md", "# Notes\n", 0644));
  ASSERT_TRUE(core::files::write_atomic(dir / "sub" / "data.bin", binary, 0644));

  // The answer holds one result for each path, and the "./" inside the second path must not show
  // in its file name.
  EXPECT_EQ(outcome("upload_files", {{"paths", {(dir / "notes.md").string(), (dir / "sub/./data.bin").string()}}}),
            R"({"results":[{"imported":true},{"imported":true}]})");
  // Given texts go out as they are, also empty ones.
  EXPECT_EQ(outcome("upload_files", {{"paths", {(dir / "notes.md").string()}},
                                      {"project", "p 1"},
                                      {"scope", ""},
                                      {"tags", "a, b"}}),
            R"({"results":[{"imported":true}]})");
  auto seen = received();
  // Two commands make three requests: one for each of the first call's two files, then one for the
  // second call's.
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& r : seen) EXPECT_EQ(*r.header("authorization"), "Bearer " + kToken);
  auto first = read_upload(seen[0]);
  EXPECT_EQ(first.file_name, "notes.md");
  EXPECT_EQ(first.content, "# Notes\n");
  EXPECT_EQ(first.project, "");
  EXPECT_EQ(first.scope, "global");
  EXPECT_EQ(first.tags, "");
  auto second = read_upload(seen[1]);
  EXPECT_EQ(second.file_name, "data.bin");
  EXPECT_EQ(second.content, binary);
  // The empty scope given here stays empty, whereas the first upload, which gave none, went out
  // with "global".
  auto third = read_upload(seen[2]);
  EXPECT_EQ(third.project, "p 1");
  EXPECT_EQ(third.scope, "");
  EXPECT_EQ(third.tags, "a, b");
}

TEST_F(DocumentCommands, UploadFailuresNameTheFile) {
  serve({{"POST", "/api/upload", 200, {}, R"({"imported":true})"}});
  const auto dir = env.root() / "files";
  std::filesystem::create_directories(dir / "folder");
  ASSERT_TRUE(core::files::write_atomic(dir / "one.md", "1", 0644));
  const std::string one = (dir / "one.md").string();
  // Refused before a byte is read: a pipe with no writer, a device without
  // end, and a file over the server's cap (sparse, so it costs no disk).
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
  {
    // The temporary stream closes at the end of this statement, so the byte is on file before the
    // resize.
    std::ofstream(dir / "huge.md").put('x');
    // 16 * 1024 * 1024 + 1 is 16777217 bytes, one more than 16 MiB, the smallest size over the
    // limit.
    std::filesystem::resize_file(dir / "huge.md", 16 * 1024 * 1024 + 1);
  }
  // Files go out one by one and the first failure ends the command: with a missing file between
  // two good ones, one upload is sent and the third path is not tried. Where a path yields no
  // usable name, as with "", "/", a final ".." or invalid UTF-8, the error says "upload" instead.
  struct Case {
    std::vector<std::string> paths;
    std::string error;
    std::size_t sent;  // uploads that reached the server before the failure
  } const cases[] = {
      {{one, (dir / "missing.md").string(), one}, "missing.md: No such file or directory (os error 2)", 1},
      {{(dir / "folder/").string()}, "folder: Is a directory (os error 21)", 0},
      {{(dir / "folder/.").string()}, "folder: Is a directory (os error 21)", 0},
      {{(dir / "folder/..").string()}, "upload: Is a directory (os error 21)", 0},
      {{""}, "upload: No such file or directory (os error 2)", 0},
      {{"/"}, "upload: Is a directory (os error 21)", 0},
      {{(dir / "caf\xC3").string()}, "upload: No such file or directory (os error 2)", 0},
      {{one, (dir / "pipe.md").string()}, "pipe.md: not a regular file", 1},
      {{"/dev/zero"}, "zero: not a regular file", 0},
      {{(dir / "huge.md").string()}, "huge.md: larger than 16 MiB", 0},
  };
  std::size_t before = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(outcome("upload_files", {{"paths", c.paths}}), "error: " + c.error) << c.paths.back();
    // Subtracting the earlier total leaves the uploads of this case alone.
    EXPECT_EQ(received().size() - before, c.sent) << c.error;
    before = received().size();
  }
}

TEST_F(DocumentCommands, UploadReplyErrors) {
  serve({{"POST", "/api/upload", 500, {}, "<html>oops</html>"}});
  const auto file = env.root() / "a.txt";
  ASSERT_TRUE(core::files::write_atomic(file, "x", 0644));
  // Not JSON: the client's text alone, without the file name.
  EXPECT_EQ(outcome("upload_files", {{"paths", {file.string()}}}), "error: error decoding response body");
  // Nothing listening: the name, then the send error.
  const std::string url = "https://localhost:" + std::to_string(peer->port()) + "/api/upload";
  // `url` is built before this because it needs the peer's port. The empty list below also runs
  // without a peer, so its success shows that it needs no connection.
  peer.reset();
  EXPECT_EQ(outcome("upload_files", {{"paths", {file.string()}}}),
            "error: a.txt: error sending request for url (" + url + ")");
  // No paths: no request, an empty list.
  EXPECT_EQ(outcome("upload_files", {{"paths", Json::array()}}), R"({"results":[]})");
}

}  // namespace
}  // namespace thinkrel::testing
