// What typed and printed chunks leave in the flusher's buffers: the events
// found and the output gathered, chunk after chunk.

#include "canvas/terminal_audit/audit_buffers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace tessaly::terminal_audit {
namespace {

using core::json::Json;

struct Block {
  std::string data;
  bool hidden = false;
  std::string session = "p";
};

AuditBuffers feed(const std::vector<Block>& blocks, std::uint8_t direction) {
  AuditBuffers buffers;
  for (const auto& block : blocks) process_chunk_sync({block.session, block.data, 0, direction, block.hidden}, buffers);
  return buffers;
}

PendingEvent command(std::string line, std::string session = "p") {
  return {std::move(session), "tui.command_executed", {{"command", std::move(line)}}};
}
PendingEvent escalation(std::string line) { return {"p", "tui.privilege_escalated", {{"command", std::move(line)}}}; }
PendingEvent redacted(std::string pattern) {
  return {"p", "tui.sensitive_output", {{"pattern_matched", std::move(pattern)}, {"output_redacted", true}}};
}

}  // namespace

void PrintTo(const PendingEvent& e, std::ostream* os) {
  *os << e.session_id << " " << e.event_type << " " << e.payload.dump();
}

namespace {

struct InputCase {
  const char* name;
  std::vector<Block> typed;
  std::vector<PendingEvent> events;
  std::string left_in_line;  // of pane "p"
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class TypedInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(TypedInput, GivesItsCommandLines) {
  const auto& c = GetParam();
  const auto buffers = feed(c.typed, kInput);
  EXPECT_EQ(buffers.pending, c.events);
  ASSERT_TRUE(buffers.input.contains("p"));
  EXPECT_EQ(buffers.input.at("p").text, c.left_in_line);
  EXPECT_TRUE(buffers.output.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Filter, TypedInput,
    ::testing::Values(
        InputCase{"ReturnEndsTheLine", {{"ls\r"}}, {command("ls")}, ""},
        InputCase{"EraseKeysEraseNothing", {{"lsx\x7f\x08\r"}}, {command("lsx")}, ""},
        InputCase{"SudoFirst", {{"sudo apt update\r"}}, {escalation("sudo apt update")}, ""},
        InputCase{"SudoWithinTheLine", {{"echo x | sudo tee f\r"}}, {escalation("echo x | sudo tee f")}, ""},
        InputCase{"SudoAloneIsACommand", {{"  sudo  \r"}}, {command("sudo")}, ""},
        InputCase{"SudoeditIsACommand", {{"sudoedit f\r"}}, {command("sudoedit f")}, ""},
        InputCase{"CtrlCIsNamedAndDoesNotEndTheLine", {{"ls\x03pwd\r"}}, {command("ls[^C]pwd")}, ""},
        InputCase{"CtrlD", {{"\x04\r"}}, {command("[^D]")}, ""},
        InputCase{"AltKeyTypesItsKey", {{"\033b\033OA\r"}}, {command("bOA")}, ""},
        InputCase{"CursorKeysLeaveNothing", {{"ls\x1b[A\x1b[1;5D\r"}}, {command("ls")}, ""},
        InputCase{"BracketedPasteKeepsThePastedText", {{"\x1b[200~echo hi\x1b[201~\r"}}, {command("echo hi")}, ""},
        InputCase{"EscapeCutAtTheChunkEnd", {{"a\x1b"}, {"b\x1b["}, {"c\r"}}, {command("abc")}, ""},
        InputCase{"NonAsciiAndTabsDropped", {{"caf\xc3\xa9\tx\r"}}, {command("cafx")}, ""},
        InputCase{"LineFeedDoesNotEndALine", {{"ls\n"}}, {}, "ls"},
        InputCase{"BlankLineGivesNothing", {{"   \r\r"}}, {}, ""},
        InputCase{"UnfinishedLineWaitsForItsOwnPane",
                  {{"l"}, {"x\r", false, "q"}, {"s\rpw"}},
                  {command("x", "q"), command("ls")},
                  "pw"},
        InputCase{"HiddenInputLeavesOneMarkerPerRun",
                  {{"sudo true\r"}, {"h", true}, {"unter2", true}, {"\r", true}},
                  {escalation("sudo true"), command("[hidden input]")},
                  ""},
        InputCase{"HiddenLineEndsStillEndLines",
                  {{"pw1\rpw2\rpw", true}},
                  {command("[hidden input]"), command("[hidden input]")},
                  "[hidden input]"},
        InputCase{"HiddenRunWithinAVisibleLine",
                  {{"ab"}, {"sudo x", true}, {"cd"}, {"e", true}, {"\r"}},
                  {command("ab[hidden input]cd[hidden input]")},
                  ""}),
    [](const auto& info) { return info.param.name; });

struct OutputCase {
  const char* name;
  std::vector<Block> printed;
  std::optional<std::string> gathered;  // pane "p"'s output buffer, if any
  std::vector<PendingEvent> events;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class PrintedOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PrintedOutput, IsCleanedOrRedacted) {
  const auto& c = GetParam();
  const auto buffers = feed(c.printed, kOutput);
  EXPECT_EQ(buffers.pending, c.events);
  if (c.gathered) {
    ASSERT_TRUE(buffers.output.contains("p"));
    EXPECT_EQ(buffers.output.at("p"), *c.gathered);
  } else {
    EXPECT_FALSE(buffers.output.contains("p"));
  }
  EXPECT_TRUE(buffers.input.empty());
}

const std::string kOpenSshHead = "-----BEGIN OPENSSH PRIVATE KEY-----";
const std::string kOpenSshTail = "-----END OPENSSH PRIVATE KEY-----";

INSTANTIATE_TEST_SUITE_P(
    Scanner, PrintedOutput,
    ::testing::Values(
        OutputCase{"ChunksJoinWithoutSeparator", {{"ab"}, {"cd"}}, "abcd", {}},
        OutputCase{"CursorMoveLeavesOneBlank", {{"a\x1b[5Cb"}, {"c \x1b[2Cd"}}, "a bc d", {}},
        OutputCase{"ColoursLeaveNothing", {{"a\x1b[0mb\x1b[?2004h"}}, "ab", {}},
        OutputCase{"ClearAndHomeAtTheStartLeaveNothing", {{"\x1b[2J\x1b[Hhi"}}, "hi", {}},
        OutputCase{"WindowTitleEndedByBel", {{"\x1b]0;title\x07ok"}}, "ok", {}},
        OutputCase{"WindowTitleEndedByEscBackslash", {{"\x1b]0;title\x1b\\ok"}}, "ok", {}},
        OutputCase{"FourLineFeedsBecomeThree", {{"x\n\n\n\ny"}}, "x\n\n\ny", {}},
        OutputCase{"TrailingBlanksAndLineEndGo", {{"abc  \t\r\n"}}, "abc", {}},
        OutputCase{"LoneReturnAndNonAsciiDropped", {{"a\rb\342\224\200c\a"}}, "abc", {}},
        OutputCase{"EmptyTextStillMakesTheEntry", {{"\x1b[K"}}, "", {}},
        OutputCase{"PasswordPrompt", {{"[sudo] Password: "}}, std::nullopt, {redacted("password")}},
        OutputCase{"PasswordAfterOutput", {{"ok "}, {"Password:"}}, "ok", {redacted("password")}},
        OutputCase{"RsaKeyHeader", {{"-----BEGIN RSA PRIVATE KEY-----"}}, std::nullopt, {redacted("BEGIN RSA")}},
        OutputCase{"EarlierPatternWins", {{"sudo rm x # api_key"}}, std::nullopt, {redacted("sudo ")}},
        OutputCase{"PatternCutByTwoReads", {{"Pass"}, {"word: "}}, "Pass", {redacted("password")}},
        OutputCase{"OpenSshKeyAcrossChunks",
                   {{"$ cat id\n" + kOpenSshHead + "\nb3BlbnNz"},
                    {"aC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\nAAAAAAABAAAAMwAAAAtzc2gtZW"},
                    {"QyNTUxOQ\n" + kOpenSshTail + "\n$ done"}},
                   "$ done",
                   {redacted("BEGIN OPENSSH")}},
        OutputCase{
            "KeyHeaderCutByTwoReads",
            {{"ok\n-----BEGIN OPEN"}, {"SSH PRIVATE KEY-----\nb3BlbnNz"}, {"aC1rZXk\n" + kOpenSshTail + "\nafter"}},
            "ok\n-----BEGIN OPENafter",
            {redacted("BEGIN OPENSSH")}},
        OutputCase{"EndLineCutByTwoReads",
                   {{kOpenSshHead + "\nb3Bl"}, {"bnNz\n-----END OPENSSH PRI"}, {"VATE KEY-----\nafter"}},
                   "after",
                   {redacted("BEGIN OPENSSH")}},
        OutputCase{"Pkcs8KeyAndAPromptAfterIt",
                   {{"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC"},
                    {"BKcwggSjAgEAAoIBAQC7\n-----END PRIVATE KEY-----\nPassword:"}},
                   std::nullopt,
                   {redacted("PRIVATE KEY"), redacted("password")}},
        OutputCase{"WholeKeyInOneChunkClosesIt",
                   {{kOpenSshHead + "\nb3BlbnNz\n" + kOpenSshTail}, {"visible"}},
                   "visible",
                   {redacted("BEGIN OPENSSH")}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::terminal_audit
