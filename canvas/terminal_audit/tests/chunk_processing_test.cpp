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

using core::proc::InputEcho;

struct Block {
  std::string data;
  InputEcho echo = InputEcho::terminal;
  std::string session = "p";
};

AuditBuffers feed(const std::vector<Block>& blocks, std::uint8_t direction) {
  AuditBuffers buffers;
  for (const auto& block : blocks) process_chunk_sync({block.session, block.data, 0, direction, block.echo}, buffers);
  return buffers;
}

constexpr auto kHidden = InputEcho::hidden_lines;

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
                  {{"l"}, {"x\r", InputEcho::terminal, "q"}, {"s\rpw"}},
                  {command("x", "q"), command("ls")},
                  "pw"},
        InputCase{"HiddenInputLeavesOneMarkerPerRun",
                  {{"sudo true\r"}, {"h", kHidden}, {"unter2", kHidden}, {"\r", kHidden}},
                  {escalation("sudo true"), command("[hidden input]")},
                  ""},
        InputCase{"HiddenLineEndsStillEndLines",
                  {{"pw1\rpw2\rpw", kHidden}},
                  {command("[hidden input]"), command("[hidden input]")},
                  "[hidden input]"},
        InputCase{"HiddenRunWithinAVisibleLine",
                  {{"ab"}, {"sudo x", kHidden}, {"cd"}, {"e", kHidden}, {"\r"}},
                  {command("ab[hidden input]cd[hidden input]")},
                  ""},
        InputCase{"PastedKeyLeavesOneMarker",
                  {{"-----BEGIN OPENSSH PRIVATE KEY-----\rb3BlbnNzaC1rZXkt\rdjEAAAAABG5v\r"},
                   {"-----END OPENSSH PRIVATE KEY-----\rls\r"}},
                  {command("[private key]"), command("ls")},
                  ""},
        InputCase{"KeyWithinOneLine",
                  {{"echo '-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----' > k\rls\r"}},
                  {command("echo '[private key]"), command("ls")},
                  ""},
        InputCase{"KeyBeginTypedInAPipeline",
                  {{"echo '-----BEGIN PRIVATE KEY-----\rMIIEvQIBADAN\r-----END PRIVATE KEY-----' > k\r"}},
                  {command("echo '[private key]")},
                  ""},
        InputCase{"StrayKeyBeginEndsAfterTheBound",
                  {{"-----BEGIN EC PRIVATE KEY-----\r"}, {[] {
                     std::string lines;
                     for (std::size_t i = 0; i < KeyBlock::kMaxLines; ++i) lines += "MHcCAQEE\r";
                     return lines;
                   }()},
                   {"after\r"}},
                  {command("[private key]"), command("after")},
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
                   {redacted("BEGIN OPENSSH")}},
        OutputCase{"WholeKeyAndWhatFollowsInOneChunk",
                   {{"$ cat > id\n" + kOpenSshHead + "\nb3BlbnNz\n" + kOpenSshTail + "\nwrote4\n$ "}},
                   "wrote4\n$",
                   {redacted("BEGIN OPENSSH")}},
        OutputCase{"WholeKeyThenAPromptInOneChunk",
                   {{kOpenSshHead + "\nb3BlbnNz\n" + kOpenSshTail + "\nPassword:"}},
                   std::nullopt,
                   // The chunk's first pattern names its event, and the prompt is a sighting of its own.
                   {redacted("password"), redacted("password")}},
        OutputCase{"StrayKeyBeginEndsAfterTheLineBound",
                   {{"-----BEGIN RSA PRIVATE KEY-----\n"},
                    {[] {
                      std::string lines;
                      for (std::size_t i = 0; i < KeyBlock::kMaxLines - 1; ++i) lines += "MIIEow\r\n";
                      return lines;
                    }()},
                    {"MIIEow\r\n"},
                    {"after"}},
                   "after",
                   {redacted("BEGIN RSA")}},
        OutputCase{"StrayKeyBeginEndsAfterTheByteBound",
                   {{"-----BEGIN RSA PRIVATE KEY-----\n"}, {std::string(KeyBlock::kMaxBytes + 3, 'A') + "\nafter"}},
                   "AAA\nafter",
                   {redacted("BEGIN RSA")}}),
    [](const auto& info) { return info.param.name; });

// Keys read without the terminal's echo, key by key: seen only as far as the
// pane's output shows them back.
struct Step {
  std::uint8_t direction;
  std::string data;
  std::string session = "p";
};
Step keys(std::string data, std::string session = "p") { return {kInput, std::move(data), std::move(session)}; }
Step shown(std::string data, std::string session = "p") { return {kOutput, std::move(data), std::move(session)}; }

struct EchoCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<PendingEvent> commands;  // once the quiet time passed
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class UnechoedKeys : public ::testing::TestWithParam<EchoCase> {};

TEST_P(UnechoedKeys, AreSeenOnlyWhereTheOutputEchoesThem) {
  AuditBuffers buffers;
  for (const auto& step : GetParam().steps)
    process_chunk_sync({step.session, step.data, 0, step.direction, InputEcho::by_program}, buffers);
  settle_input(buffers);
  std::vector<PendingEvent> commands;
  for (const auto& event : buffers.pending)
    if (event.event_type != events::kSensitiveOutput) commands.push_back(event);
  EXPECT_EQ(commands, GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Echo, UnechoedKeys,
    ::testing::Values(
        EchoCase{"LineEditorEchoesKeyByKey",
                 {keys("l"), shown("l"), keys("s"), shown("s"), keys("\r"), shown("\r\n\x1b[?2004l\r")},
                 {command("ls")}},
        EchoCase{"EchoInPiecesWithACursorMove",
                 {keys("echo hithere\r"), shown("\x1b[7mecho h"), shown("i\x1b[1Cthere\x1b[27m\r\n"), shown("hithere")},
                 {command("echo hithere")}},
        EchoCase{"RawPromptShowsStars",
                 {shown("Secret: "), keys("h"), shown("*"), keys("i"), shown("*"), keys("\r"), shown("\r\n")},
                 {command("[hidden input]")}},
        EchoCase{"RawPromptShowsNothing", {keys("hunter2\r"), shown("\r\nok\r\n")}, {command("[hidden input]")}},
        EchoCase{"NothingShownBeforeTheQuietTime", {keys("hunter2\r")}, {command("[hidden input]")}},
        EchoCase{"OutputThatHoldsTheKeysLaterOn", {keys("hunter2\r"), shown("[42] hunter2")}, {command("[hidden input]")}},
        EchoCase{"EditorLineThenAPasswordReadInOneWrite",
                 {keys("read -s v\rhunter2\r"), shown("read -s v\r\n\x1b[?2004l\r"), shown("\x1b[?2004h[42] ")},
                 {command("read -s v"), command("[hidden input]")}},
        EchoCase{"EchoOfAnotherPaneDoesNotCount",
                 {keys("ab\r"), shown("ab\r\n", "q")},
                 {command("[hidden input]")}}),
    [](const auto& info) { return info.param.name; });

TEST(UnechoedKeys, WaitInLineBehindInputTheTerminalEchoes) {
  AuditBuffers buffers;
  process_chunk_sync({"p", "su", 0, kInput, InputEcho::by_program}, buffers);
  process_chunk_sync({"p", "do x\r", 0, kInput, InputEcho::terminal}, buffers);
  // The program took the terminal back before it echoed the first keys.
  EXPECT_EQ(buffers.pending, std::vector<PendingEvent>{command("[hidden input]do x")});
}

}  // namespace
}  // namespace tessaly::terminal_audit
