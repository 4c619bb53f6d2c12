// Output cut between two reads of the pane at every offset: the audit sees
// a sensitive pattern or a private key's armour line whole wherever the cut
// falls, blanks at the cut included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/terminal_audit/audit_buffers.hpp"

namespace tessaly::terminal_audit {
namespace {

std::string other_case(std::string_view text) {
  std::string flipped(text);
  for (char& c : flipped)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return flipped;
}

// What the pane's output gathered after `printed`, chunk by chunk.
AuditBuffers printed(const std::vector<std::string>& chunks) {
  AuditBuffers buffers;
  for (const auto& data : chunks) process_chunk_sync({"p", data, 0, kOutput}, buffers);
  return buffers;
}

std::string gathered(const AuditBuffers& buffers) {
  const auto found = buffers.output.find("p");
  return found == buffers.output.end() ? std::string() : found->second;
}

TEST(SplitOutput, APatternIsFoundWhereverItIsCut) {
  const std::vector<std::string> patterns = {"sudo ",   "password",      "passwd",     " secret",   " token=",
                                             "api_key", "private_key",   "ssh-rsa",    "BEGIN RSA", "BEGIN EC",
                                             "AWS_SECRET", "BEGIN OPENSSH", "PRIVATE KEY"};
  for (const auto& pattern : patterns)
    for (const auto& shown : {pattern, other_case(pattern)})
      for (std::size_t cut = 1; cut < shown.size(); ++cut) {
        SCOPED_TRACE("'" + shown.substr(0, cut) + "' then '" + shown.substr(cut) + "'");
        const auto buffers = printed({"ok " + shown.substr(0, cut), shown.substr(cut) + " after"});
        const PendingEvent redacted{"p", events::kSensitiveOutput, {{"pattern_matched", pattern}, {"output_redacted", true}}};
        EXPECT_EQ(buffers.pending, std::vector<PendingEvent>{redacted});
        EXPECT_EQ(gathered(buffers).find("after"), std::string::npos);
      }
  // The blank that ends a pattern ends the chunk.
  EXPECT_EQ(printed({"ok sudo ", "rm -rf x"}).pending,
            (std::vector<PendingEvent>{{"p", events::kSensitiveOutput, {{"pattern_matched", "sudo "}, {"output_redacted", true}}}}));
}

TEST(SplitOutput, AKeyIsCutOutWhereverItsArmourLinesAreCut) {
  const std::string head = "-----BEGIN OPENSSH PRIVATE KEY-----";
  const std::string tail = "-----END OPENSSH PRIVATE KEY-----";
  const std::string body = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ";
  for (std::size_t cut = 1; cut < head.size(); ++cut) {
    SCOPED_TRACE("BEGIN line cut after '" + head.substr(0, cut) + "'");
    const auto buffers = printed({"$ cat id\n" + head.substr(0, cut), head.substr(cut) + "\n", body + "\n",
                                  tail + "\n$ done"});
    EXPECT_EQ(gathered(buffers).find(body.substr(0, 8)), std::string::npos) << gathered(buffers);
    EXPECT_TRUE(gathered(buffers).ends_with("$ done")) << gathered(buffers);
  }
  for (std::size_t cut = 1; cut < tail.size(); ++cut) {
    SCOPED_TRACE("END line cut after '" + tail.substr(0, cut) + "'");
    const auto buffers = printed({head + "\n" + body + "\n" + tail.substr(0, cut), tail.substr(cut) + "\n$ done"});
    // Cut past its words, the END line is seen whole in the first chunk,
    // and the dashes left over are output.
    EXPECT_TRUE(gathered(buffers).ends_with("$ done")) << gathered(buffers);
    EXPECT_EQ(gathered(buffers).find(body.substr(0, 8)), std::string::npos) << gathered(buffers);
  }
}

}  // namespace
}  // namespace tessaly::terminal_audit
