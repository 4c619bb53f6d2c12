// The strict multipart/form-data reader: well-formed bodies in their
// variations, each malformed one with its reason, and bodies built by
// Python's own email package.

#include <gtest/gtest.h>

#include "core/net/multipart.hpp"
#include "core/testing/command.hpp"

namespace core::net {
namespace {

// Runs read_multipart over tables of a content type and a body, and compares either the parts it
// returns or the message of its error. Most bodies are put together by part(), which writes one
// part without the closing boundary, so each case adds "--XyZ--" itself or leaves it out to
// provoke a failure. Cases that need a broken frame or header spell out their bytes. The last test
// takes its body from a Python process instead, so the reader also meets a body that part() did
// not shape.
const std::string kType = "multipart/form-data; boundary=XyZ";

// `extra` must be whole header lines, each with its own \r\n, because the \r\n written after it is
// the blank line that ends the headers. The \r\n after `data` belongs to the boundary that
// follows: with data "x" and then "--XyZ--", the part read back holds "x" alone.
std::string part(const std::string& disposition, const std::string& data, const std::string& extra = "") {
  return "--XyZ\r\nContent-Disposition: " + disposition + "\r\n" + extra + "\r\n" + data + "\r\n";
}

// The expected parts list name, filename, content type and data in that order. A filename of
// std::nullopt means the disposition had no such parameter, which differs from an empty one. A
// part that states no content type is expected as text/plain.
struct Good {
  const char* what;
  std::string type, body;
  std::vector<MultipartPart> parts;
};

TEST(ReadMultipart, ReadsWellFormedBodies) {
  // The line break inside this data must survive, since no boundary follows it.
  const std::string file = part(R"(form-data; name="file"; filename="notes.md")", "# Title\r\nline", "Content-Type: text/markdown\r\n");
  // The binary case gives its length because the data starts with a NUL. The nine bytes count the
  // literal's terminating NUL too, on both the input and the expected side. Its "\r\n--Xy" starts
  // like a boundary line but breaks off before the "Z", so it has to stay data.
  const Good cases[] = {
      {"a file and a field", kType, file + part(R"(form-data; name="project")", "p1") + "--XyZ--\r\n",
       {{"file", "notes.md", "text/markdown", "# Title\r\nline"}, {"project", std::nullopt, "text/plain", "p1"}}},
      {"a preamble and an epilogue", kType, "ignored\r\n" + file + "--XyZ--\r\nignored too",
       {{"file", "notes.md", "text/markdown", "# Title\r\nline"}}},
      {"no parts at all", kType, "--XyZ--", {}},
      {"an empty value and no final line break", kType, part(R"(form-data; name="tags")", "") + "--XyZ--",
       {{"tags", std::nullopt, "text/plain", ""}}},
      {"a quoted boundary, names in other cases, padding after a boundary",
       R"(Multipart/Form-Data; charset=utf-8; boundary="XyZ")",
       "--XyZ \t\r\ncontent-disposition: FORM-DATA; NAME=scope\r\nCONTENT-TYPE: text/x\r\n\r\nglobal\r\n--XyZ--",
       {{"scope", std::nullopt, "text/x", "global"}}},
      {"escapes in quoted names, a file name that is a path, binary data", kType,
       part(R"(form-data; name="a\"b"; filename="../../etc/passwd")", std::string("\0\r\n--Xy\xff", 9)) + "--XyZ--",
       {{"a\"b", "../../etc/passwd", "text/plain", std::string("\0\r\n--Xy\xff", 9)}}},
      {"an empty file name", kType, part(R"(form-data; name="file"; filename="")", "x") + "--XyZ--",
       {{"file", "", "text/plain", "x"}}},
  };
  for (const auto& c : cases) {
    auto parts = read_multipart(c.type, c.body);
    ASSERT_TRUE(parts) << c.what << ": " << parts.error().message();
    // Stops the test on a wrong count, because the loop below indexes the parts by the expected
    // size.
    ASSERT_EQ(parts->size(), c.parts.size()) << c.what;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ((*parts)[i].name, c.parts[i].name) << c.what;
      EXPECT_EQ((*parts)[i].filename, c.parts[i].filename) << c.what;
      EXPECT_EQ((*parts)[i].content_type, c.parts[i].content_type) << c.what;
      EXPECT_EQ((*parts)[i].data, c.parts[i].data) << c.what;
    }
  }
}

TEST(ReadMultipart, RefusesMalformedBodies) {
  std::string many;
  // Counting from 0 through 1000 makes 1001 parts, each well formed, so their number is the only
  // ground for refusing the body.
  for (int i = 0; i <= 1000; ++i) many += part(R"(form-data; name="f")", "");
  // The expected messages also fix which fault wins when a body has several. An overlong boundary
  // with an empty body gives "no boundary", not "no closing boundary", and headers that never end
  // give "malformed part header" although the closing boundary is absent too. The body "----" is
  // what a closing line would be if an empty boundary were accepted.
  const struct {
    const char* what;
    std::string type, body, error;
  } cases[] = {
      {"another media type", "application/json", "{}", "not multipart/form-data"},
      {"mixed, not form-data", "multipart/mixed; boundary=XyZ", "--XyZ--", "not multipart/form-data"},
      {"no boundary", "multipart/form-data", "--XyZ--", "no boundary"},
      {"an empty boundary", "multipart/form-data; boundary=\"\"", "----", "no boundary"},
      {"a boundary over 70 characters", "multipart/form-data; boundary=" + std::string(71, 'b'), "", "no boundary"},
      {"an unterminated quoted parameter", "multipart/form-data; boundary=\"XyZ", "--XyZ--", "no boundary"},
      {"an empty body", kType, "", "no closing boundary"},
      {"no boundary line", kType, "just text", "no closing boundary"},
      {"no closing boundary", kType, part(R"(form-data; name="a")", "x"), "no closing boundary"},
      {"a part cut short", kType, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nxx", "no closing boundary"},
      {"text glued to a boundary", kType, "--XyZabc\r\n", "no closing boundary"},
      {"no headers end", kType, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"", "malformed part header"},
      {"no headers at all", kType, "--XyZ\r\n\r\nx\r\n--XyZ--", "malformed part header"},
      {"no disposition", kType, "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--", "malformed part header"},
      {"a header line without a colon", kType, part(R"(form-data; name="a")", "x", "oops\r\n") + "--XyZ--",
       "malformed part header"},
      {"a folded header line", kType, part(R"(form-data;)", "x", " name=\"a\"\r\n") + "--XyZ--", "malformed part header"},
      {"another disposition", kType, part(R"(attachment; name="a")", "x") + "--XyZ--", "malformed part header"},
      {"two dispositions", kType,
       part(R"(form-data; name="a")", "x", "Content-Disposition: form-data; name=\"b\"\r\n") + "--XyZ--",
       "malformed part header"},
      {"a parameter without a value", kType, part(R"(form-data; name)", "x") + "--XyZ--", "malformed part header"},
      {"an unterminated quoted name", kType, part(R"(form-data; name="a)", "x") + "--XyZ--", "malformed part header"},
      {"an empty content type", kType, part(R"(form-data; name="a")", "x", "Content-Type:\r\n") + "--XyZ--",
       "malformed part header"},
      {"no name", kType, part(R"(form-data; filename="f.md")", "x") + "--XyZ--", "part without a name"},
      {"an empty name", kType, part(R"(form-data; name="")", "x") + "--XyZ--", "part without a name"},
      {"too many parts", kType, many + "--XyZ--", "too many parts"},
  };
  for (const auto& c : cases) {
    auto parts = read_multipart(c.type, c.body);
    // The error is read only once the result is known to be a failure.
    ASSERT_FALSE(parts) << c.what;
    EXPECT_EQ(parts.error().message(), c.error) << c.what;
  }
}

// The body Python's email package makes for a form, as an HTTP client
// library would send it.
TEST(ReadMultipart, ReadsWhatPythonsEmailPackageBuilds) {
  // The no-op encoder keeps the file's bytes raw, where MIMEApplication would otherwise turn them
  // into base64. as_bytes must run before the Content-Type is read, since generating the message
  // is what chooses the boundary and puts it in that header. The script prints the header value,
  // one line feed, then everything after the form's own headers.
  const char* script = R"(
import sys
from email.mime.multipart import MIMEMultipart
from email.mime.application import MIMEApplication
from email.mime.text import MIMEText
from email.policy import HTTP
form = MIMEMultipart("form-data")
field = MIMEText("p\u00e9", "plain", "utf-8")
field.add_header("Content-Disposition", "form-data", name="project")
form.attach(field)
# Raw line breaks would be rewritten by the generator, as in any mail.
data = MIMEApplication(bytes(b for b in range(256) if b not in (10, 13)), "octet-stream", lambda m: None)
data.add_header("Content-Disposition", "form-data", name="file", filename="b.bin")
form.attach(data)
raw = form.as_bytes(policy=HTTP)
head, body = raw.split(b"\r\n\r\n", 1)
sys.stdout.buffer.write(form["Content-Type"].encode() + b"\n" + body)
)";
  auto run = core::testing::run_command({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // Only the first line feed separates the content type from the body; the body has many more in
  // its line ends.
  auto nl = run.out.find('\n');
  auto parts = read_multipart(run.out.substr(0, nl), run.out.substr(nl + 1));
  ASSERT_TRUE(parts) << parts.error().message() << "\n" << run.out;
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "project");
  // The content type comes back whole, with its parameter and the quotes around the value.
  EXPECT_EQ((*parts)[0].content_type, "text/plain; charset=\"utf-8\"");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].filename, "b.bin");
  // The same 254 values in the same order as the script's, 0 to 255 without 10 and 13.
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    if (i != '\n' && i != '\r') bytes += static_cast<char>(i);
  EXPECT_EQ((*parts)[1].data, bytes);
}

}  // namespace
}  // namespace core::net
